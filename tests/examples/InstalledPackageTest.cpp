// The installed package as a project outside this tree uses it: `cmake
// --install` into a temporary prefix, the two example hosts copied out and
// built from that prefix alone, then run against the town on the loopback
// tile server, each drawing it from straight above its centre.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/FontFolder.h"
#include "support/ImageCompare.h"
#include "support/RgbaPng.h"
#include "support/TempDir.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = VELMARA_SOURCE_DIR;
const std::string kBuild = VELMARA_BINARY_DIR;
const std::string kCMake = VELMARA_CMAKE_COMMAND;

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

TEST(InstalledPackage, HostsBuiltFromThePrefixAloneDrawTheTown) {
  Kx::Test::TempDir dir;
  const std::string prefix = dir / "prefix";
  ASSERT_TRUE(RunLogged(kCMake + " --install " + Quoted(kBuild) + " --prefix " + Quoted(prefix), dir / "install.log"));
  // Copied out, as a host developer starts from them.
  fs::copy(kSource + "/examples", dir / "examples", fs::copy_options::recursive);

  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  server.ServeFolder("/" + town.vectorFolder + "/", Kx::Tools::TownFolder() + "/" + town.vectorFolder);
  std::ostringstream arguments;
  arguments.precision(12);
  arguments << Quoted(server.Url("/" + town.vectorFolder)) << " " << town.centre.lat << " " << town.centre.lon;

  for (const std::string host : {"cpp-host", "java-host"}) {
    SCOPED_TRACE(host);
    const std::string build = dir / (host + "-build");
    ASSERT_TRUE(RunLogged(kCMake + " -S " + Quoted(dir / ("examples/" + host)) + " -B " + Quoted(build) + " -G " +
                        Quoted(VELMARA_CMAKE_GENERATOR) + " -DCMAKE_PREFIX_PATH=" + Quoted(prefix),
                    dir / (host + "-configure.log")));
    ASSERT_TRUE(RunLogged(kCMake + " --build " + Quoted(build), dir / (host + "-build.log")));
    EXPECT_EQ(FilesNamingThisTree(build), std::vector<std::string>{});

    // The engine's glyph source reads the label fonts from ./fonts.
    const std::string work = dir / (host + "-work");
    ASSERT_TRUE(Kx::Tools::MakeFontFolder(work, &error)) << error;
    const std::string png = dir / (host + ".png");
    const std::string log = dir / (host + ".log");
    ASSERT_TRUE(RunLogged("cd " + Quoted(work) + " && JAVA_OPTS=-Xcheck:jni " + Quoted(build + "/" + host) + " " +
                        arguments.str() + " " + Quoted(png),
                    log));
    EXPECT_EQ(ReadText(log).find("WARNING in native method"), std::string::npos) << ReadText(log);
    EXPECT_TRUE(ShowsTheTown(png));
  }
  EXPECT_EQ(FilesNamingThisTree(prefix + "/lib/cmake"), std::vector<std::string>{});
}

}  // namespace
