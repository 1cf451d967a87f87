// The installed package as a project outside this tree uses it: the install
// command (scripts/install.sh) into a temporary prefix, the two example
// hosts, the smallest host docs/embedding.md gives and a host that calls
// every public function copied out and built from that prefix alone, then
// run against the town on the loopback tile server, each drawing it about
// its centre. What docs/embedding.md names is in the prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "support/FontFolder.h"
#include "support/ImageCompare.h"
#include "support/ProjectFolders.h"
#include "support/RgbaPng.h"
#include "support/TempDir.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = Kx::Test::SourceFolder();
const std::string kBuild = Kx::Test::BuildFolder();
const std::string kCMake = VELMARA_CMAKE_COMMAND;
const std::string kJar = VELMARA_JAR_COMMAND;
using Colour = std::array<uint8_t, 3>;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the shell command with its output in the log file.
::testing::AssertionResult RunLogged(const std::string& command, const std::string& log) {
  const int status = std::system((command + " > " + Quoted(log) + " 2>&1").c_str());
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << command << "\nfailed (" << status << "):\n" << ReadText(log);
}

// The files a build reads its paths from (compile and link lines, the
// cache, the launcher, the package's own files) that name the source or
// build tree of this project.
std::vector<std::string> FilesNamingThisTree(const std::string& folder) {
  std::vector<std::string> naming;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const bool buildFile = name == "build.ninja" || name == "Makefile" || name == "CMakeCache.txt" ||
                           name == "java-host" || entry.path().extension() == ".cmake";
    if (!entry.is_regular_file() || !buildFile) continue;
    const std::string text = ReadText(entry.path());
    if (text.find(kSource) != std::string::npos || text.find(kBuild) != std::string::npos) {
      naming.push_back(entry.path().string());
    }
  }
  return naming;
}

// Pixels of the rectangle dark enough to be label text ("#000000" glyphs
// in their light halo); nothing else of the top-down town is that dark.
size_t TextPixels(const Kx::Tools::RgbaImage& image, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
  size_t text = 0;
  for (uint32_t y = y0; y < y0 + h; ++y) {
    for (uint32_t x = x0; x < x0 + w; ++x) {
      const uint8_t* p = image.At(x, y);
      if (p[0] < 80 && p[1] < 80 && p[2] < 80) ++text;
    }
  }
  return text;
}

// The town from straight above its centre, 512 x 512 pixels, as the host
// took it at the first frame that reported the scene complete: Larkspur
// Avenue ("#fff59f") runs north through the middle and a street crosses it
// 140 px further north; a house ("#c5c4c0") stands south-east of the centre
// and bare ground ("#ebe6dc") lies west of the avenue; the names of Birch
// Row and of the street at the right edge run up along them.
::testing::AssertionResult ShowsTheTown(const std::string& png) {
  Kx::Tools::RgbaImage image;
  std::string error;
  if (!Kx::Tools::ReadRgbaPng(png, image, &error)) return ::testing::AssertionFailure() << error;
  if (image.width != 512 || image.height != 512) {
    return ::testing::AssertionFailure() << "a " << image.width << " x " << image.height << " picture";
  }
  const std::array<uint8_t, 3> street{255, 245, 159}, house{197, 196, 192}, ground{235, 230, 220};
  const struct {
    const char* what;
    uint32_t x, y, w, h;
    std::array<uint8_t, 3> colour;
  } places[] = {
      {"the avenue", 250, 270, 12, 70, street},
      {"the cross street", 300, 113, 80, 12, street},
      {"a house", 293, 279, 12, 9, house},
      {"the ground", 60, 150, 20, 20, ground},
  };
  // Along the street: which copy of a name shows may vary.
  const struct {
    const char* name;
    uint32_t x, y, w, h;
  } names[] = {
      {"Birch Row", 36, 0, 28, 512},
      {"the street at the right edge", 448, 0, 30, 480},
  };
  ::testing::AssertionResult shown = ::testing::AssertionSuccess();
  for (const auto& place : places) {
    shown = Kx::Test::RectHasColour(image, place.x, place.y, place.w, place.h, place.colour, 3);
    if (!shown) {
      shown << " (" << place.what << ")";
      break;
    }
  }
  for (const auto& name : names) {
    const size_t text = TextPixels(image, name.x, name.y, name.w, name.h);
    if (shown && text < 100) shown = ::testing::AssertionFailure() << name.name << ": " << text << " text pixels";
  }
  if (!shown) {
    fs::create_directories(Kx::Test::TestOutputFolder());
    fs::copy_file(png, Kx::Test::TestOutputFolder() + "/" + fs::path(png).filename().string(),
                  fs::copy_options::overwrite_existing);
  }
  return shown;
}

// The javadoc page of a Java source: its package's folder and its name.
fs::path JavadocPage(const fs::path& source) {
  std::istringstream lines(ReadText(source));
  fs::path folder;
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 8, "package ") != 0) continue;
    std::string name = line.substr(8, line.find(';') - 8);
    std::replace(name.begin(), name.end(), '.', '/');
    folder = name;
    break;
  }
  return folder / source.filename().replace_extension(".html");
}

// What a javadoc jar lacks: a page for each class whose source is below
// `sources` (a missing page is named), and the phrases its pages must show,
// each with the page it is looked for in. Unpacked into `folder`.
std::vector<std::string> MissingFromJavadoc(const std::string& jar, const std::string& sources,
                                            const std::vector<std::pair<std::string, std::string>>& phrases,
                                            const std::string& folder) {
  fs::create_directories(folder);
  const ::testing::AssertionResult unpacked =
      RunLogged("cd " + Quoted(folder) + " && " + Quoted(kJar) + " xf " + Quoted(jar), folder + ".log");
  if (!unpacked) return {unpacked.message()};
  std::vector<std::string> missing;
  for (const auto& entry : fs::recursive_directory_iterator(sources)) {
    if (entry.path().extension() != ".java") continue;
    const fs::path page = fs::path(folder) / JavadocPage(entry.path());
    if (!fs::is_regular_file(page)) missing.push_back(page.string());
  }
  for (const auto& phrase : phrases) {
    if (ReadText(fs::path(folder) / phrase.first).find(phrase.second) == std::string::npos) {
      missing.push_back(phrase.first + ": " + phrase.second);
    }
  }
  return missing;
}

// The indented code blocks of a section of docs/embedding.md (from its
// heading to the next), each without its indent.
std::vector<std::string> CodeBlocksOf(const std::string& heading) {
  std::istringstream lines(ReadText(kSource + "/docs/embedding.md"));
  std::vector<std::string> blocks;
  bool inSection = false, inBlock = false;
  std::string pendingBlank;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("## ", 0) == 0) inSection = line == heading;
    if (!inSection) continue;
    if (line.rfind("    ", 0) == 0) {
      if (!inBlock) blocks.emplace_back();
      blocks.back() += pendingBlank + line.substr(4) + "\n";
      inBlock = true;
      pendingBlank.clear();
    } else if (line.empty() && inBlock) {
      pendingBlank += "\n";
    } else {
      inBlock = false;
      pendingBlank.clear();
    }
  }
  return blocks;
}

// Writes the smallest host of docs/embedding.md into `folder`: the block
// that finds the package is its CMakeLists.txt, the one with main() its
// main.cpp.
::testing::AssertionResult WriteSmallestHost(const fs::path& folder) {
  fs::create_directories(folder);
  size_t written = 0;
  for (const std::string& block : CodeBlocksOf("## The smallest host")) {
    const char* file = block.find("find_package(Velmara") != std::string::npos ? "CMakeLists.txt"
                       : block.find("int main(") != std::string::npos        ? "main.cpp"
                                                                               : nullptr;
    if (!file) continue;
    std::ofstream(folder / file) << block;
    ++written;
  }
  if (written == 2) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "docs/embedding.md gives " << written << " of the smallest host's 2 files";
}

// Whether `word` stands in `text` as a whole word.
bool HoldsWord(const std::string& text, const std::string& word) {
  const auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || !part(text[at - 1])) && (end == text.size() || !part(text[end]))) return true;
  }
  return false;
}

// The names docs/embedding.md gives in code spans that the prefix lacks: a
// path below the prefix (`include/...`, `lib/...`, `share/...`), or a call,
// type or field (`RenderInterface::ContextLost()`, `m_sceneComplete`) that
// no installed header, CMake file or javadoc page (unpacked into `javadoc`)
// holds.
std::vector<std::string> NamesThePrefixLacks(const std::string& prefix, const std::string& javadoc) {
  std::string installed;
  for (const std::string& folder : {prefix + "/include", prefix + "/lib/cmake", javadoc}) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) installed += ReadText(entry.path());
    }
  }
  // The platform's names, and a file the engine writes.
  const std::set<std::string> platform = {"GLSurfaceView", "onDestroy",   "SIGPIPE",     "Date",
                                          "JNI_OnLoad",    "ACTION_UP",   "ACTION_MOVE", "ACTION_CANCEL",
                                          "FoundationCrashLog"};
  const std::string page = ReadText(kSource + "/docs/embedding.md");
  const std::regex span("`([^`\n]+)`");
  const std::regex call(R"(([A-Za-z_][A-Za-z0-9_]*)((?:::[A-Za-z_][A-Za-z0-9_]*)*)(?:\(.*\))?)");
  std::vector<std::string> lacking;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), span); it != std::sregex_iterator(); ++it) {
    const std::string name = it->str(1);
    const std::string first = name.substr(0, name.find('/'));
    if (name.find('/') != std::string::npos && (first == "include" || first == "lib" || first == "share")) {
      if (!fs::exists(prefix + "/" + name)) lacking.push_back(name);
      continue;
    }
    std::smatch parts;
    // Calls and types start with a capital or "m_"; lower-case words are
    // configuration keys and style names (the docs test checks those).
    if (!std::regex_match(name, parts, call) || platform.count(name)) continue;
    if (!std::isupper(static_cast<unsigned char>(name[0])) && name.rfind("m_", 0) != 0) continue;
    std::string words = parts.str(1) + parts.str(2);
    for (size_t at = words.find("::"); at != std::string::npos; at = words.find("::")) words.replace(at, 2, " ");
    std::istringstream each(words);
    for (std::string word; each >> word;) {
      if (!HoldsWord(installed, word)) lacking.push_back(name);
    }
  }
  return lacking;
}

// The installed files that still carry debug information.
std::vector<std::string> FilesWithDebugInformation(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".a" && extension != ".so")) continue;
    if (ReadText(entry.path()).find(".debug_info") != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

// How many pixels of the square of `radius` about (x, y) are within 12 of
// the colour in red, green and blue.
int PixelsOfColour(const Kx::Tools::RgbaImage& image, int x, int y, int radius, const Colour& colour) {
  int count = 0;
  for (int py = std::max(0, y - radius); py <= std::min(int(image.height) - 1, y + radius); ++py) {
    for (int px = std::max(0, x - radius); px <= std::min(int(image.width) - 1, x + radius); ++px) {
      const uint8_t* rgba = image.At(px, py);
      bool near = true;
      for (int c = 0; c < 3; ++c) near = near && std::abs(int(rgba[c]) - int(colour[c])) <= 12;
      count += near;
    }
  }
  return count;
}

// The api host's picture and its lines "<object> <x> <y>": the route (its
// colour at both ends and its turn arrow where it turns), the annotation of
// default parameters (the host's magenta icon), the billboard label (its
// sign's blue, above its point) and the shape model (its teal).
::testing::AssertionResult ShowsWhatTheApiHostAdded(const std::string& png, const std::string& output) {
  Kx::Tools::RgbaImage image;
  std::string error;
  if (!Kx::Tools::ReadRgbaPng(png, image, &error)) return ::testing::AssertionFailure() << error;
  const std::vector<std::string> objects = {"route-start", "route-turn", "route-end", "annotation", "billboard",
                                            "model"};
  std::map<std::string, std::array<int, 2>> at;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    int x = 0, y = 0;
    if (fields >> name >> x >> y && std::count(objects.begin(), objects.end(), name)) at[name] = {x, y};
  }
  for (const std::string& object : objects) {
    if (!at.count(object)) return ::testing::AssertionFailure() << "no place of " << object << " in\n" << output;
  }
  const Colour route{0x55, 0x77, 0xdd}, arrowInner{0xff, 0x90, 0x00}, magenta{255, 0, 255}, sign{32, 64, 160},
      teal{0, 200, 200};
  const struct {
    const char* what;
    std::array<int, 2> at;
    int radius;
    Colour colour;
    int atLeast;
  } checks[] = {
      {"the route's start", at["route-start"], 2, route, 5},
      {"the route's end", at["route-end"], 2, route, 5},
      {"the turn arrow", at["route-turn"], 12, arrowInner, 10},
      {"the annotation", at["annotation"], 12, magenta, 100},
      {"the billboard label", at["billboard"], 30, sign, 200},
      {"the shape model", at["model"], 4, teal, 60},
  };
  for (const auto& check : checks) {
    const int found = PixelsOfColour(image, check.at[0], check.at[1], check.radius, check.colour);
    if (found < check.atLeast) {
      fs::create_directories(Kx::Test::TestOutputFolder());
      fs::copy_file(png, Kx::Test::TestOutputFolder() + "/" + fs::path(png).filename().string(),
                    fs::copy_options::overwrite_existing);
      return ::testing::AssertionFailure() << check.what << ": " << found << " pixels of its colour about ("
                                           << check.at[0] << ", " << check.at[1] << "), not " << check.atLeast;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(InstalledPackage, HostsBuiltFromThePrefixAloneDrawTheTown) {
  Kx::Test::TempDir dir;
  const std::string prefix = dir / "prefix";
  // The install command, on this build: what it builds is built already.
  ASSERT_TRUE(RunLogged("BUILD_DIR=" + Quoted(kBuild) + " bash " + Quoted(kSource + "/scripts/install.sh") + " " +
                            Quoted(prefix),
                        dir / "install.log"));
  EXPECT_EQ(FilesWithDebugInformation(prefix + "/lib"), std::vector<std::string>{});
  // The Java classes' documentation beside their jars, as Java libraries ship
  // it: a page for every class, made from its comments.
  const std::string jni = "com/koramex/app/android/jni/";
  EXPECT_EQ(MissingFromJavadoc(prefix + "/share/java/velmara-javadoc.jar", kSource + "/main/java",
                               {{jni + "VelmaraJNI.html", "poi_annotations.my_cafe"},
                                {jni + "VelmaraJNI.html", "section \"route_arrows\""},
                                {jni + "VelmaraJNI.KxMapAnnotationParams.html", "styleKey"},
                                {jni + "KxMapClientSupportJNI.html", "FREE_FLOW_EDGE"},
                                {"com/koramex/modules/Foundation.html", "where the application keeps its data"}},
                               dir / "javadoc"),
            std::vector<std::string>{});
  EXPECT_EQ(MissingFromJavadoc(prefix + "/share/java/velmara-headless-gl-javadoc.jar", kSource + "/examples/common",
                               {{"com/koramex/headless/HeadlessGl.html", "headless EGL"}},
                               dir / "headless-javadoc"),
            std::vector<std::string>{});
  for (const Kx::Tools::FontLink& font : Kx::Tools::BuiltInFontLinks()) {
    EXPECT_TRUE(fs::is_regular_file(prefix + "/share/velmara/fonts/" + font.face)) << font.face;
  }
  EXPECT_EQ(NamesThePrefixLacks(prefix, dir / "javadoc"), std::vector<std::string>{});
  // The built-in documents a host's own change, to read and start from
  // (before: in neither the prefix nor the docs).
  EXPECT_EQ(ReadText(prefix + "/share/velmara/documents/view.json"), configs_default_view_json);
  EXPECT_EQ(ReadText(prefix + "/share/velmara/documents/engine.json"), configs_default_engine_json);
  // Copied out, as a host developer starts from them.
  fs::copy(kSource + "/examples", dir / "examples", fs::copy_options::recursive);
  fs::copy(kSource + "/tests/examples/api-host", dir / "examples/api-host", fs::copy_options::recursive);
  ASSERT_TRUE(WriteSmallestHost(dir / "examples/map"));

  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.ServeFolder("/" + town.vectorFolder + "/", Kx::Tools::TownFolder() + "/" + town.vectorFolder);
  std::ostringstream arguments;
  arguments.precision(12);
  arguments << Quoted(server.Url("/" + town.vectorFolder)) << " " << town.centre.lat << " " << town.centre.lon;

  for (const std::string host : {"cpp-host", "java-host", "api-host", "map"}) {
    SCOPED_TRACE(host);
    const std::string build = dir / (host + "-build");
    ASSERT_TRUE(RunLogged(kCMake + " -S " + Quoted(dir / ("examples/" + host)) + " -B " + Quoted(build) + " -G " +
                        Quoted(VELMARA_CMAKE_GENERATOR) + " -DCMAKE_PREFIX_PATH=" + Quoted(prefix),
                    dir / (host + "-configure.log")));
    ASSERT_TRUE(RunLogged(kCMake + " --build " + Quoted(build), dir / (host + "-build.log")));
    EXPECT_EQ(FilesNamingThisTree(build), std::vector<std::string>{});

    // Every host runs from an empty folder: the glyph source reads the label
    // fonts from the resource folder.
    const std::string work = dir / (host + "-work");
    fs::create_directories(work);
    const std::string png = dir / (host + ".png");
    const std::string log = dir / (host + ".log");
    // The smallest host writes its pixels, not a PNG.
    const std::string out = host == "map" ? std::string() : " " + Quoted(png);
    ASSERT_TRUE(RunLogged("cd " + Quoted(work) + " && JAVA_OPTS=-Xcheck:jni " + Quoted(build + "/" + host) + " " +
                        arguments.str() + out,
                    log));
    const std::string said = ReadText(log);
    EXPECT_EQ(said.find("WARNING in native method"), std::string::npos) << said;
    // Every label font was found.
    EXPECT_EQ(said.find("RequestGlyph"), std::string::npos) << said;
    if (host == "api-host") {
      EXPECT_TRUE(ShowsWhatTheApiHostAdded(png, said));
      // Its log lines came to the host, none to standard error; among
      // them the errors of the calls it makes with nothing to act on (a
      // Bloom of no annotations).
      EXPECT_EQ(said.find("/Koramex Velmara: "), std::string::npos) << said;
      EXPECT_NE(said.find("log 6 LogLevel_Error("), std::string::npos) << said;
      continue;
    }
    // A clean run warns of nothing.
    EXPECT_FALSE(std::regex_search(said, std::regex("(^|\n)[EW]/"))) << said;
    if (host == "map") {
      const std::string pixels = ReadText(work + "/map.rgba");
      ASSERT_EQ(pixels.size(), 512u * 512u * 4u);
      const std::vector<uint8_t> bottomUp(pixels.begin(), pixels.end());
      ASSERT_TRUE(Kx::Tools::WriteRgbaPng(png, Kx::Tools::FromBottomUp(512, 512, bottomUp)));
    }
    EXPECT_TRUE(ShowsTheTown(png));
  }
  EXPECT_EQ(FilesNamingThisTree(prefix + "/lib/cmake"), std::vector<std::string>{});
}

}  // namespace
