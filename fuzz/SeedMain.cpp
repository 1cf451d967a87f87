// fuzz_seeds <fuzz folder>: rewrites the generated seeds of every target that
// registered a maker. Kept regression inputs (files not named seed-*) stay.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "FuzzSeeds.h"

namespace Kx {
namespace Fuzz {

namespace {

// The map is a function-local static, so it is built on first use and is ready for registrations
// that run during static initialisation, whatever order the source files initialise in.
std::map<std::string, SeedMaker>& Makers() {
  static std::map<std::string, SeedMaker> s_makers;
  return s_makers;
}

}  // namespace

bool RegisterSeeds(const char* target, SeedMaker maker) {
  // A second maker under the same target name replaces the first.
  Makers()[target] = maker;
  return true;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that failed to open reads as ended at once, so it looks the same as an empty file.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace Fuzz
}  // namespace Kx

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <fuzz folder>\n", argv[0]);
    return 2;
  }
  for (const auto& [target, maker] : Kx::Fuzz::Makers()) {
    const fs::path corpus = fs::path(argv[1]) / target / "corpus";
    fs::create_directories(corpus);
    for (const auto& entry : fs::directory_iterator(corpus)) {
      // Matches only at the start of the name: "seed-a" goes, "old-seed-a" stays. This also clears
      // seeds their maker has stopped producing.
      if (entry.path().filename().string().rfind("seed-", 0) == 0) fs::remove(entry.path());
    }
    const auto seeds = maker();
    for (const auto& [name, bytes] : seeds) {
      std::ofstream out(corpus / ("seed-" + name), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      // Catches a failed open too, since the write leaves the stream failed.
      if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (corpus / ("seed-" + name)).c_str());
        return 1;
      }
    }
    std::printf("%s: %zu seeds\n", target.c_str(), seeds.size());
  }
  return 0;
}
