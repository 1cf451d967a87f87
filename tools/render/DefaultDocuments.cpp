// Writes the engine's built-in documents as files for a host to read and
// start its own from: view.json (every view setting and style) and
// engine.json, into the folder named.
//   velmara_default_documents FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: velmara_default_documents FOLDER\n", stderr);
    return 2;
  }
  const struct {
    const char* name;
    const char* text;
  } documents[] = {{"view.json", configs_default_view_json}, {"engine.json", configs_default_engine_json}};
  for (const auto& document : documents) {
    const std::string path = std::string(argv[1]) + "/" + document.name;
    std::ofstream out(path, std::ios::binary);
    out << document.text;
    if (!out.flush()) {
      std::fprintf(stderr, "velmara_default_documents: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
