#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"
#include "RenderEngine/Overlays/KxMapScale.h"
#include "TownScene.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/LatLonHeight.h"
#include "render/RenderScene.h"
#include "support/ImageCompare.h"
#include "support/ProjectFolders.h"
#include "support/RecordingGlesDevice.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownImagery.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

using Kx::Tools::RgbaImage;

namespace {

const std::string kSource = Kx::Test::SourceFolder();
// A view document the command cannot read is no picture of the built-in
// view: exit status 1, the file and the place of the fault named.
TEST(RenderCommand, RefusesAViewDocumentItCannotRead) {
  Kx::Test::TempDir dir;
  const struct {
    const char* name;
    std::string text;  // none: the file is missing
    std::string said;  // after "velmara_render: " and the file's path
  } cases[] = {
      {"comma.json", "{\n  \"view\": {\n    \"default_zoom\": 2\n    \"default_lat\": 1}}",
       ": not a JSON document, fault at line 4, column 5 (byte 40)"},
      {"empty.json", "", ": no JSON document in it, it is empty"},
      {"extra.json", R"({"view": {"default_zoom": 2}}})", ": text after the document's end at line 1, column 30 (byte 29)"},
      {"missing.json", "-", ""},
  };
  for (const auto& c : cases) {
    const std::string path = c.text == "-" ? dir / c.name : dir.WriteFile(c.name, c.text);
    const std::string command = Kx::Test::BuildFolder() + "/tools/render/velmara_render --frames 1 --width 16" +
                                " --height 16 --view-json " + path + " --out " + (dir / "map.png") + " 2> " +
                                (dir / "stderr.txt") + " > /dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name;
    std::ifstream said(dir / "stderr.txt");
    const std::string err((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    const std::string expected = c.said.empty() ? "velmara_render: cannot read the view document " + path
                                                : "velmara_render: " + path + c.said;
    EXPECT_NE(err.find(expected), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "map.png")) << c.name;
  }
}

// The command's own town, its pin and its view document, draws without a
// warning: every line the log has is one of the engine's about a host's
// mistake.
TEST(RenderCommand, TheTownDrawsWithoutWarnings) {
  Kx::Test::TempDir dir;
  const std::string command = Kx::Test::BuildFolder() + "/tools/render/velmara_render --town --width 320" +
                              " --height 240 --resources " + kSource + "/resources --view-json " + kSource +
                              "/tools/render/town-view.json --out " + (dir / "map.png") + " 2> " +
                              (dir / "stderr.txt") + " > /dev/null";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  std::ifstream said(dir / "stderr.txt");
  const std::string err((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
  EXPECT_EQ(err.find("LogLevel_Warning"), std::string::npos) << err;
  EXPECT_EQ(err.find("LogLevel_Error"), std::string::npos) << err;
}

// --help and the reference page name the same options, so neither can drift
// from the other: every option the usage shows has a row in the page's
// table, and every row is an option the usage shows.
TEST(RenderCommand, HelpAndTheReferenceNameTheSameOptions) {
  const auto optionsIn = [](const std::string& text) {
    std::set<std::string> names;
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
      names.insert(it->str());
    return names;
  };
  Kx::Test::TempDir dir;
  const std::string command =
      Kx::Test::BuildFolder() + "/tools/render/velmara_render --help > " + (dir / "help.txt");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream helpFile(dir / "help.txt");
  const std::string help((std::istreambuf_iterator<char>(helpFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(help.find("docs/render-command.md"), std::string::npos) << help;

  // The page's options are the first cells of its table's rows.
  std::ifstream page(Kx::Test::SourceFolder() + "/docs/render-command.md");
  ASSERT_TRUE(page.good());
  std::string rows;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind("| `--", 0) == 0) rows += line.substr(0, line.find(" |", 2)) + "\n";
  }
  const std::set<std::string> inHelp = optionsIn(help);
  EXPECT_GE(inHelp.size(), 12u);
  EXPECT_EQ(inHelp, optionsIn(rows));
}

// A service URL the command would have to guess at, whose scheme it does
// not speak, or that is mistyped, is refused by name before anything is
// asked: a server at the address it names sees no request.
TEST(RenderCommand, RefusesServiceUrlsWithoutHttpOrHttps) {
  Kx::Tools::TileServer server;
  ASSERT_TRUE(server.Start());
  const std::string port = std::to_string(server.Port());
  const std::string at = "127.0.0.1:" + port;
  Kx::Test::TempDir dir;
  const struct {
    std::string arguments;
    std::string line;
  } cases[] = {
      {"--vector-url " + at + "/v", "--vector-url \"" + at + "/v\" refused: it names no scheme"},
      {"--vector-url ftp://" + at + "/v", "--vector-url \"ftp://" + at + "/v\" refused: it names the scheme \"ftp\""},
      {"--vector-url http:///v", "--vector-url \"http:///v\" refused: it names no host"},
      {"--vector-url http://" + at + "/v --traffic-url " + at + "/t?",
       "--traffic-url \"" + at + "/t?\" refused: it names no scheme"},
      {"--vector-url http://:" + port + "/v", "--vector-url \"http://:" + port + "/v\" refused: it names no host"},
      {"--vector-url http://::1:" + port + "/v",
       "--vector-url \"http://::1:" + port + "/v\" refused: it cannot be read"},
      {"'--vector-url' 'http://" + at + " /v'", "--vector-url \"http://" + at + " /v\" refused: it cannot be read"},
      {"--vector-url 'http://" + at + "/v\n'", "--vector-url \"http://" + at + "/v%0A\" refused: it cannot be read"},
      {"--vector-url https://@", "--vector-url \"https://\" refused: it names no host"},
      {"--vector-url https://:" + port, "--vector-url \"https://:" + port + "\" refused: it names no host"},
      {"--vector-url HTTPS:/" + at, "--vector-url \"HTTPS:/" + at + "\" refused: it lacks the \"//\" after"},
      {"--vector-url 'https://#key=SECRET'", "--vector-url \"https://\" refused: it names no host"},
      {"--vector-url 'http://" + at + "/v?access_token=SECRET#f'",
       "--vector-url \"http://" + at + "/v?access_token=***\" refused: it has a fragment"},
      // The user "localhost" with a password that starts with the port's
      // digits and holds a "/": asked as read, it would go to the server.
      {"--vector-url 'http://localhost:" + port + "/SECRET@" + at + "/v?lang=en'",
       "--vector-url \"http://" + at + "/v?lang=***\" refused: it holds an \"@\" after its host"},
  };
  for (const auto& c : cases) {
    const std::string command = Kx::Test::BuildFolder() + "/tools/render/velmara_render " + c.arguments +
                                " --lat 47.6 --lon -122.3 --time-limit 5 --out " + (dir / "map.png") + " 2> " +
                                (dir / "stderr.txt") + " > /dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.arguments;
    std::ifstream said(dir / "stderr.txt");
    const std::string err((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    EXPECT_EQ(0u, err.find("velmara_render: " + c.line)) << err;
    EXPECT_EQ(std::string::npos, err.find("SECRET")) << err;
  }
  EXPECT_TRUE(server.Requests().empty());
}

// The render command run in `folder` with the arguments: its exit status
// (-1 when it did not exit) and what it wrote to standard error.
std::pair<int, std::string> RenderIn(const std::string& folder, const std::string& arguments) {
  const std::string err = folder + "/stderr.txt";
  const int status = std::system(("cd " + folder + " && " + Kx::Test::BuildFolder() +
                                  "/tools/render/velmara_render " + arguments + " 2> " + err + " > /dev/null")
                                     .c_str());
  std::ifstream said(err);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          std::string((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>())};
}

// A wrong argument is named on the first line, before the usage, and
// nothing is drawn: exit status 2 (before: the usage alone).
TEST(RenderCommand, NamesEachWrongArgument) {
  Kx::Test::TempDir dir;
  const struct {
    const char* arguments;
    const char* line;
  } cases[] = {
      {"--width 0", "--width 0: not a whole number from 1 to 8192"},
      {"--height 9000", "--height 9000: not a whole number from 1 to 8192"},
      {"--zoom abc", "--zoom abc: not a zoom level from -10 to 30"},
      {"--zoom nan", "--zoom nan: not a zoom level from -10 to 30"},
      {"--lat 12", "--lat without --lon: a look-at point needs both"},
      {"--lon 12", "--lon without --lat: a look-at point needs both"},
      {"--lat 91 --lon 0", "--lat 91: not a latitude from -90 to 90"},
      {"--bogus 1", "--bogus: no such option"},
      {"map.png", "map.png: not an option"},
      {"--frames", "--frames: a value must follow"},
      {"--time-limit ''", "--time-limit \"\": not a whole number of seconds from 1 to 86400"},
      {"--server-delay 5", "--server-delay without --town: only the town's server holds answers back"},
      {"--town --vector-url http://127.0.0.1:1/v", "--town with --vector-url: one map or the other"},
      {"--traffic-url http://127.0.0.1:1/t", "--traffic-url without --vector-url: traffic is drawn on vector tiles"},
  };
  for (const auto& c : cases) {
    const auto [status, err] = RenderIn(dir.Path(), c.arguments);
    EXPECT_EQ(status, 2) << c.arguments;
    EXPECT_EQ(0u, err.find(std::string("velmara_render: ") + c.line + "\nusage: velmara_render")) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "map.png")) << c.arguments;
  }
}

// A resource folder the engine can build no program from is refused at
// once, exit status 1, with no picture: the log names the folder and what
// it lacks (before: the whole time limit waited out, exit 3, a blank map).
TEST(RenderCommand, RefusesAResourceFolderItCannotUse) {
  Kx::Test::TempDir dir;
  std::filesystem::create_directories(dir / "empty");
  std::filesystem::create_directories(dir / "textures-only");
  std::filesystem::create_directory_symlink(kSource + "/resources/textures", dir / "textures-only/textures");
  const struct {
    const char* folder;
    const char* fault;
  } cases[] = {
      {"empty", "holds no shader sources (shaders/*.glsl)"},
      {"textures-only", "holds no shader sources (shaders/*.glsl)"},
      {"resourcse", "does not exist or is not a folder"},
  };
  for (const auto& c : cases) {
    const std::string folder = dir / c.folder;
    const auto [status, err] = RenderIn(dir.Path(), "--town --resources " + folder);
    EXPECT_EQ(status, 1) << c.folder;
    EXPECT_NE(err.find("E/Koramex Velmara: LogLevel_Error(KxMapHostServices): velmara_render: the resource folder \"" +
                       folder + "\" " + c.fault + "; no picture made"),
              std::string::npos)
        << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "map.png")) << c.folder;
  }
}
// The same view of the town rendered by two processes, one fed at once and
// one whose tile server holds every answer back by up to 200 ms, so that
// tiles, glyphs and label builds arrive in orders of their own: the same
// labels at the same places. A glyph's atlas cell follows the order glyphs
// were asked for, but what a label draws of it does not: pixels may differ
// at anti-aliased edges only, by at most two levels of rounding. The
// street names from above, and the tilted default view, whose far labels
// are drawn small from the atlas's smaller mip levels.
TEST(RenderCommand, TheTownsLabelsDrawTheSameWhicheverOrderTheirTilesArriveIn) {
  for (const std::string view : {"town-labels-view", "town-view"}) {
    SCOPED_TRACE(view);
    Kx::Test::TempDir dir;
    const std::string command = Kx::Test::BuildFolder() + "/tools/render/velmara_render --town --view-json " +
                                kSource + "/tools/render/" + view + ".json --time-limit " +
                                std::to_string(Kx::Test::TimeLimit(std::chrono::seconds(30)).count()) + " --out ";
    const std::string atOnce = command + (dir / "at-once.png") + " > " + (dir / "at-once.log") + " 2>&1";
    const std::string delayed = command + (dir / "delayed.png") + " --server-delay 200 > " + (dir / "delayed.log") +
                                " 2>&1";
    int delayedStatus = -1;
    std::thread other([&] { delayedStatus = std::system(delayed.c_str()); });
    const int atOnceStatus = std::system(atOnce.c_str());
    other.join();
    ASSERT_EQ(atOnceStatus, 0) << atOnce;
    ASSERT_EQ(delayedStatus, 0) << delayed;
    RgbaImage first, second;
    std::string error;
    ASSERT_TRUE(Kx::Tools::ReadRgbaPng(dir / "at-once.png", first, &error)) << error;
    ASSERT_TRUE(Kx::Tools::ReadRgbaPng(dir / "delayed.png", second, &error)) << error;
    Kx::Test::ExpectSameButAtEdges(second, first, view + "-at-once", 2);
  }
}

}  // namespace
