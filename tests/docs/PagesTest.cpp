// What README.md and the pages of docs/ say, held against the system: the
// README's quotes of what its render command prints, next to what the
// command prints; the files, links, configuration keys, test labels, time
// limits and host-life rules the pages name; the town's coordinates beside
// its commands; what the town's default view shows.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "render/RenderScene.h"
#include "support/ProjectFolders.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = Kx::Test::SourceFolder();
const std::string kBuild = Kx::Test::BuildFolder();

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// README.md and every page of docs/, by their paths from the source root.
std::vector<std::string> Pages() {
  std::vector<std::string> pages = {"README.md"};
  for (const auto& entry : fs::directory_iterator(kSource + "/docs")) {
    if (entry.path().extension() == ".md") pages.push_back("docs/" + entry.path().filename().string());
  }
  return pages;
}

// The text of every `code span` of a page, a span that runs over a line
// break read with one space there.
std::vector<std::string> CodeSpans(const std::string& page) {
  std::vector<std::string> spans;
  const std::string text = ReadText(kSource + "/" + page);
  const std::regex span("`([^`]+)`");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), span); it != std::sregex_iterator(); ++it) {
    spans.push_back(std::regex_replace(it->str(1), std::regex("\\s*\n\\s*"), " "));
  }
  return spans;
}

// The page's paragraphs (runs of lines between blank lines), each on one line.
std::vector<std::string> Paragraphs(const std::string& page) {
  std::vector<std::string> paragraphs(1);
  std::istringstream lines(ReadText(kSource + "/" + page));
  for (std::string line; std::getline(lines, line);) {
    if (line.find_first_not_of(" \t") == std::string::npos) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
    } else {
      paragraphs.back() += (paragraphs.back().empty() ? "" : " ") + line;
    }
  }
  return paragraphs;
}

struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a shell command in `folder`.
CommandRun RunIn(const std::string& folder, const std::string& command) {
  Kx::Test::TempDir said;
  const std::string line =
      "cd '" + folder + "' && " + command + " > '" + (said / "out") + "' 2> '" + (said / "err") + "'";
  const int status = std::system(line.c_str());
  CommandRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadText(said / "out");
  run.err = ReadText(said / "err");
  return run;
}

// The lines of a text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ctest run on this build's tests from a folder of its own that takes them
// in: ctest writes its run log where it runs, and the suite's own log must
// stay.
CommandRun Ctest(const std::string& arguments) {
  const Kx::Test::TempDir listing_dir;
  std::ofstream(listing_dir.Path() + "/CTestTestfile.cmake") << "subdirs(\"" << kBuild << "\")\n";
  return RunIn(listing_dir.Path(), std::string("'") + VELMARA_CTEST_COMMAND + "' " + arguments);
}

// The labels of this build's tests, as ctest lists them; and those a page
// may name that this build leaves out (the install test, of the plain build
// only).
std::set<std::string> CtestLabels() {
  const CommandRun run = Ctest("--print-labels");
  EXPECT_EQ(run.status, 0) << run.err;
  std::set<std::string> labels;
  bool listed = false;
  for (const std::string& line : Lines(run.out)) {
    const size_t name = line.find_first_not_of(' ');
    if (listed && name != std::string::npos) labels.insert(line.substr(name));
    if (line == "All Labels:") listed = true;
  }
  return labels;
}
const std::set<std::string> kLeftOut =
    std::string(VELMARA_SANITIZE).empty() ? std::set<std::string>{} : std::set<std::string>{"install"};

// The README's render command ("bash scripts/render.sh map.png") run as the
// script runs it, on this build: the script's own command line with its
// variables filled in, in an empty folder. Every quote the README gives of
// what it prints is a line it printed, and it warns of nothing.
TEST(Pages, TheReadmeQuotesWhatItsRenderCommandPrints) {
  const std::string readme = ReadText(kSource + "/README.md");
  std::smatch command;
  ASSERT_TRUE(std::regex_search(readme, command, std::regex(R"(\n    bash scripts/render\.sh (\S+)\n)")));
  const std::string out = command[1];

  std::string line;
  std::istringstream script(ReadText(kSource + "/scripts/render.sh"));
  for (std::string candidate; std::getline(script, candidate);) {
    if (candidate.find("/tools/render/velmara_render\"") != std::string::npos) line = candidate;
  }
  ASSERT_FALSE(line.empty()) << "scripts/render.sh runs no velmara_render";
  const std::string limit = std::to_string(Kx::Test::TimeLimit(std::chrono::seconds(30)).count());
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"$BUILD_DIR", kBuild}, {"$root", kSource}, {"$out", out}, {"\"$@\"", "--time-limit " + limit}}) {
    for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + value.size())) {
      line.replace(at, name.size(), value);
    }
  }
  Kx::Test::TempDir dir;
  const CommandRun run = RunIn(dir.Path(), line);
  ASSERT_EQ(run.status, 0) << line << "\n" << run.out << run.err;

  const std::vector<std::string> printed = Lines(run.out);
  ASSERT_FALSE(printed.empty());
  std::vector<std::string> quotes;
  for (const std::string& span : CodeSpans("README.md")) {
    if (span.rfind("wrote ", 0) == 0 || span.rfind("tiles: ", 0) == 0) quotes.push_back(span);
  }
  ASSERT_EQ(quotes.size(), 2u) << "the README quotes the picture's line and the last line";
  EXPECT_EQ(quotes[0], printed.front()) << "README.md quotes the first line as\n  " << quotes[0]
                                        << "\nthe command printed\n  " << printed.front();
  EXPECT_EQ(quotes[1], printed.back()) << "README.md quotes the last line as\n  " << quotes[1]
                                       << "\nthe command printed\n  " << printed.back();

  // Nothing on a clean run is an error or a warning.
  std::vector<std::string> alarming;
  for (const std::string& said : Lines(run.err)) {
    if (said.rfind("E/", 0) != 0 && said.rfind("W/", 0) != 0) continue;
    alarming.push_back(said);
  }
  EXPECT_EQ(alarming, std::vector<std::string>{});
}

// Every file or folder of the project a page names (`tools/render/...`,
// `build/...`, a view document of tools/render/) or links to exists. (What
// docs/embedding.md names under the installed prefix, `include/...`,
// `lib/...`, `share/...`, the install test finds there.)
TEST(Pages, TheFilesThePagesNameExist) {
  std::set<std::string> roots;
  for (const auto& entry : fs::directory_iterator(kSource)) roots.insert(entry.path().filename().string());
  std::vector<std::string> missing;
  size_t checked = 0;
  for (const std::string& page : Pages()) {
    std::vector<fs::path> named;
    for (const std::string& span : CodeSpans(page)) {
      if (span.find_first_of(" <>*") != std::string::npos) continue;
      const std::string first = span.substr(0, span.find('/'));
      const bool installed = first == "include" || first == "lib" || first == "share";
      if (page == "docs/embedding.md" && installed) continue;
      if (first == "build" && span.size() > first.size()) {
        // The build's own files; benchmarks only in a build that makes them.
        if (span.rfind("build/bench/", 0) == 0 && !fs::exists(kBuild + "/bench")) continue;
        named.push_back(kBuild + span.substr(5));
      } else if (span.find('/') != std::string::npos && roots.count(first) && first != "build") {
        named.push_back(kSource + "/" + span);
      } else if (std::regex_match(span, std::regex(R"(town(-[a-z]+)?-view\.json)"))) {
        named.push_back(kSource + "/tools/render/" + span);
      }
    }
    const std::string text = ReadText(kSource + "/" + page);
    const std::regex link(R"(\]\(([^)#:]+)\))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
      named.push_back(fs::path(kSource + "/" + page).parent_path() / it->str(1));
    }
    for (const fs::path& path : named) {
      ++checked;
      if (!fs::exists(path)) missing.push_back(page + ": " + path.string());
    }
  }
  EXPECT_GT(checked, 40u);
  EXPECT_EQ(missing, std::vector<std::string>{});
}

// Every configuration key a page names, dotted (`network.max_retry_delay_time`)
// or in a document (`{"view": {"preload_parent_tiles": true}}`), is a key of
// the built-in engine or view document.
TEST(Pages, TheConfigurationKeysThePagesNameExist) {
  std::set<std::string> keys;
  for (const char* document : {configs_default_engine_json, configs_default_view_json}) {
    for (const std::string& key : KxMapConf(document).Keys()) {
      // A key, and every section above it.
      for (size_t dot = key.find('.'); dot != std::string::npos; dot = key.find('.', dot + 1)) {
        keys.insert(key.substr(0, dot));
      }
      keys.insert(key);
    }
  }
  const std::set<std::string> files = {"png", "json", "db", "jar", "md", "ttf", "so", "a", "h", "cpp", "proto",
                                       "glsl", "glslo", "supp", "cmake", "sh", "txt", "key", "java"};
  std::vector<std::string> unknown;
  size_t checked = 0;
  for (const std::string& page : Pages()) {
    for (const std::string& span : CodeSpans(page)) {
      std::vector<std::string> named;
      if (std::regex_match(span, std::regex(R"([a-z0-9_]*[a-z][a-z0-9_]*(\.[a-z0-9_]+)+)")) &&
          !files.count(span.substr(span.rfind('.') + 1))) {
        named.push_back(span);
      } else if (span.front() == '{') {
        std::unique_ptr<cJSON, decltype(&cJSON_Delete)> document(cJSON_Parse(span.c_str()), cJSON_Delete);
        if (!document) continue;
        // Its leaves, by their dotted keys.
        std::vector<std::pair<const cJSON*, std::string>> open = {{document.get(), ""}};
        while (!open.empty()) {
          const auto [node, key] = open.back();
          open.pop_back();
          if (!cJSON_IsObject(node)) {
            named.push_back(key);
            continue;
          }
          for (const cJSON* child = node->child; child; child = child->next) {
            open.emplace_back(child, key.empty() ? child->string : key + "." + child->string);
          }
        }
      }
      for (const std::string& key : named) {
        ++checked;
        if (!keys.count(key)) unknown.push_back(page + ": " + key);
      }
    }
  }
  EXPECT_GT(checked, 15u);
  EXPECT_EQ(unknown, std::vector<std::string>{});
}

// Every test's time limit is the one docs/testing.md gives for all tests,
// or one it names for that test (`install`) or its group (`jni.*`).
TEST(Pages, TheTestTimeLimitsAreTheOnesTheTestingPageGives) {
  const CommandRun run = Ctest("--show-only=json-v1");
  ASSERT_EQ(run.status, 0) << run.err;
  std::unique_ptr<cJSON, decltype(&cJSON_Delete)> listing(cJSON_Parse(run.out.c_str()), cJSON_Delete);
  ASSERT_TRUE(listing);
  const std::vector<std::string> paragraphs = Paragraphs("docs/testing.md");
  const auto says = [&paragraphs](const std::string& name, const std::string& limit) {
    for (const std::string& paragraph : paragraphs) {
      if (paragraph.find(name) != std::string::npos && paragraph.find(limit) != std::string::npos) return true;
    }
    return false;
  };
  const std::string everyTest = std::to_string(VELMARA_TEST_TIMEOUT) + " s";
  EXPECT_TRUE(says("Every test", everyTest)) << "docs/testing.md gives no limit of " << everyTest;
  std::vector<std::string> unsaid;
  size_t tests = 0;
  const cJSON* all = cJSON_GetObjectItemCaseSensitive(listing.get(), "tests");
  for (const cJSON* test = all ? all->child : nullptr; test; test = test->next) {
    ++tests;
    const std::string name = cJSON_GetObjectItemCaseSensitive(test, "name")->valuestring;
    const cJSON* properties = cJSON_GetObjectItemCaseSensitive(test, "properties");
    for (const cJSON* property = properties ? properties->child : nullptr; property; property = property->next) {
      if (std::string(cJSON_GetObjectItemCaseSensitive(property, "name")->valuestring) != "TIMEOUT") continue;
      const std::string limit =
          std::to_string(static_cast<long>(cJSON_GetObjectItemCaseSensitive(property, "value")->valuedouble)) + " s";
      if (limit == everyTest) continue;
      const std::string group = "`" + name.substr(0, name.find('.')) + ".*`";
      if (!says("`" + name + "`", limit) && !says(group, limit)) unsaid.push_back(name + ": " + limit);
    }
  }
  EXPECT_GT(tests, 100u);
  EXPECT_EQ(unsaid, std::vector<std::string>{});
}

// docs/testing.md lists every label of ctest, and no other but one this
// build leaves out.
TEST(Pages, TheTestingPageListsEveryLabel) {
  std::set<std::string> listed;
  for (const std::string& paragraph : Paragraphs("docs/testing.md")) {
    const size_t from = paragraph.find("Labels: ");
    if (from == std::string::npos) continue;
    const std::string list = paragraph.substr(from + 8, paragraph.find('.', from) - from - 8);
    const std::regex name("[a-z]+");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), name); it != std::sregex_iterator(); ++it)
      listed.insert(it->str());
  }
  const std::set<std::string> labels = CtestLabels();
  EXPECT_GE(labels.size(), 17u);
  std::vector<std::string> unlisted, unknown;
  for (const std::string& label : labels)
    if (!listed.count(label)) unlisted.push_back(label);
  for (const std::string& label : listed)
    if (!labels.count(label) && !kLeftOut.count(label)) unknown.push_back(label);
  EXPECT_EQ(unlisted, std::vector<std::string>{}) << "labels ctest knows that docs/testing.md does not list";
  EXPECT_EQ(unknown, std::vector<std::string>{}) << "labels docs/testing.md lists that ctest does not know";
}

// Every script that runs ctest fails when what it was asked for selects no
// test, so a label or name mistyped does not pass as a green run.
TEST(Pages, EveryScriptThatRunsTestsFailsWhenItSelectsNone) {
  std::vector<std::string> lenient;
  int runs = 0;
  for (const auto& entry : fs::directory_iterator(kSource + "/scripts")) {
    if (entry.path().extension() != ".sh") continue;
    std::istringstream lines(ReadText(entry.path()));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      const size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line[start] == '#') continue;
      if (!std::regex_search(line, std::regex("(^|[\\s(\"])ctest\\s")) || line.find(" -N ") != std::string::npos)
        continue;
      ++runs;
      if (line.find("--no-tests=error") == std::string::npos)
        lenient.push_back(entry.path().filename().string() + ":" + std::to_string(number));
    }
  }
  EXPECT_GE(runs, 2);
  EXPECT_EQ(lenient, std::vector<std::string>{});
}

// Each folder of docs/layout.md names labels ctest knows (or says "none"),
// among them the label of every test program that gathers its tests
// (velmara_test_suite in tests/CMakeLists.txt: a folder, one inside it, or
// one around it).
TEST(Pages, EachFolderOfTheLayoutNamesTheLabelOfItsTests) {
  std::vector<std::pair<std::string, std::vector<std::string>>> suites;
  std::istringstream cmake(ReadText(kSource + "/tests/CMakeLists.txt"));
  for (std::string line; std::getline(cmake, line);) {
    if (line.rfind("velmara_test_suite(", 0) != 0) continue;
    std::istringstream words(line.substr(19, line.find(')') - 19));
    std::string label, folder;
    words >> label;
    std::vector<std::string> folders;
    while (words >> folder) folders.push_back(folder);
    suites.emplace_back(label, folders);
  }
  EXPECT_GE(suites.size(), 14u);
  const std::set<std::string> labels = CtestLabels();
  const std::regex span("`([^`]+)`");
  std::vector<std::string> faults;
  size_t rows = 0;
  std::istringstream page(ReadText(kSource + "/docs/layout.md"));
  for (std::string line; std::getline(page, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    ++rows;
    const std::string folders = line.substr(2, line.find(" | ") - 2);
    const std::string cell = line.substr(line.rfind(" | ", line.size() - 3) + 3);
    std::set<std::string> named;
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), span); it != std::sregex_iterator(); ++it)
      if (it->str(1).find('/') == std::string::npos) named.insert(it->str(1));
    if (named.empty() && cell.rfind("none", 0) != 0) faults.push_back(folders + ": no label");
    for (const std::string& label : named)
      if (!labels.count(label) && !kLeftOut.count(label)) faults.push_back(folders + ": no label " + label);
    for (auto it = std::sregex_iterator(folders.begin(), folders.end(), span); it != std::sregex_iterator(); ++it) {
      std::string folder = it->str(1);
      if (!folder.empty() && folder.back() == '/') folder.pop_back();
      for (const auto& [label, gathered] : suites) {
        for (const std::string& from : gathered) {
          const bool meet = from == folder || from.rfind(folder + "/", 0) == 0 || folder.rfind(from + "/", 0) == 0;
          if (meet && !named.count(label)) faults.push_back(folder + "/: its tests run under " + label);
        }
      }
    }
  }
  EXPECT_GE(rows, 25u);
  EXPECT_EQ(faults, std::vector<std::string>{});
}

// docs/testing.md names every rule of the host-life driver, as `hostlife
// --rules` lists them.
TEST(Pages, TheTestingPageNamesEveryHostLifeRule) {
  const CommandRun run = RunIn(kBuild, kBuild + "/tests/hostlife --rules");
  ASSERT_EQ(run.status, 0) << run.err;
  std::set<std::string> spans;
  for (const std::string& span : CodeSpans("docs/testing.md")) spans.insert(span);
  std::vector<std::string> unnamed;
  size_t rules = 0;
  for (const std::string& line : Lines(run.out)) {
    const std::string rule = line.substr(0, line.find(' '));
    ++rules;
    if (!spans.count(rule)) unnamed.push_back(rule);
  }
  EXPECT_GE(rules, 20u);
  EXPECT_EQ(unnamed, std::vector<std::string>{});
}

// docs/render-command.md's names of why a transfer failed are the names the
// HTTP client and the render command give ("proxy " before a name the
// client gives of the proxy's connection).
TEST(Pages, TheFailureNamesAreTheOnesTheEngineGives) {
  const std::string sources = ReadText(kSource + "/url/FailureReason.cpp") +
                              ReadText(kSource + "/tools/render/TileCounts.cpp");
  std::istringstream lines(ReadText(kSource + "/docs/render-command.md"));
  bool inTable = false;
  std::vector<std::string> unknown;
  size_t names = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("## ", 0) == 0) inTable = line == "## Why a transfer failed";
    if (!inTable || line.rfind("| `", 0) != 0) continue;
    const std::string cell = line.substr(1, line.find(" |", 2));
    const std::regex span("`([^`]+)`");
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), span); it != std::sregex_iterator(); ++it) {
      std::string name = std::regex_replace(it->str(1), std::regex("<status>$"), "");
      ++names;
      const bool asGiven = sources.find("\"" + name) != std::string::npos;
      const bool ofTheProxy = name.rfind("proxy ", 0) == 0 && sources.find("\"" + name.substr(6) + "\"") !=
                                                                   std::string::npos;
      if (!asGiven && !ofTheProxy) unknown.push_back(it->str(1));
    }
  }
  EXPECT_GT(names, 25u);
  EXPECT_EQ(unknown, std::vector<std::string>{});
}

// Where a page gives the town's coordinates, beside a command that draws or
// serves it, they are the town's centre.
TEST(Pages, TheTownsCoordinatesAreItsCentre) {
  Kx::Tools::TownManifest town;
  std::string error;
  ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
  const std::regex options(R"(--lat (-?[0-9.]+) --lon (-?[0-9.]+))");
  const std::regex host(R"(host/[a-z-]+ \S+/vector (-?[0-9.]+) (-?[0-9.]+)(?=[\s`]|$))");
  size_t given = 0;
  for (const std::string& page : Pages()) {
    for (const std::string& paragraph : Paragraphs(page)) {
      for (const std::regex* form : {&options, &host}) {
        for (auto it = std::sregex_iterator(paragraph.begin(), paragraph.end(), *form); it != std::sregex_iterator();
             ++it) {
          // Only the town's commands: those that serve or draw it.
          if (paragraph.find("town") == std::string::npos) continue;
          ++given;
          EXPECT_NEAR(std::stod(it->str(1)), town.centre.lat, 1e-9) << page << ": " << it->str(0);
          EXPECT_NEAR(std::stod(it->str(2)), town.centre.lon, 1e-9) << page << ": " << it->str(0);
        }
      }
    }
  }
  EXPECT_GE(given, 2u);
}

// docs/render-command.md: what the town's views show comes from --town's
// own server: the default view its landmarks, the terrain view its
// heightmaps, the aerial view its imagery. Each view asks the server for them.
TEST(Pages, TheTownsViewsAskItsServerForWhatTheyShow) {
  struct View {
    const char* document;
    const char* shows;
    const char* path;
  };
  const View views[] = {{"town-view.json", "landmarks", "/landmark/"},
                        {"town-terrain-view.json", "terrain", "/2.0/US/terrain_stitched_32/"},
                        {"town-aerial-view.json", "aerial imagery", "/tiles/a"}};
  const std::string page = ReadText(kSource + "/docs/render-command.md");
  for (const View& view : views) {
    SCOPED_TRACE(view.document);
    std::string row = "\\| `";
    row += std::regex_replace(view.document, std::regex(R"(\.)"), R"(\.)");
    row += "` \\| [^|]*";
    row += view.shows;
    EXPECT_TRUE(std::regex_search(page, std::regex(row)));
    Kx::Tools::RenderOptions options;
    options.resources = kSource + "/resources";
    options.viewJson = kSource + "/tools/render/" + view.document;
    options.town = true;
    options.loadLimit = Kx::Test::TimeLimit(std::chrono::seconds(30));
    Kx::Tools::SceneHost host;
    std::string error;
    ASSERT_TRUE(host.Open(options, error)) << error;
    ASSERT_TRUE(host.LoadUntilComplete(options.loadLimit)) << host.Missing();
    size_t asked = 0;
    for (const auto& request : host.Server()->Requests()) asked += request.path.rfind(view.path, 0) == 0;
    EXPECT_GT(asked, 0u);
  }
}

// docs/embedding.md's colours: each form it quotes as taken is read as a
// colour, and each it quotes as refused is refused.
TEST(Pages, TheColourFormsThePageQuotesAreTakenOrRefusedAsItSays) {
  // The list item, up to the next one.
  std::string paragraph;
  for (const std::string& candidate : Paragraphs("docs/embedding.md")) {
    const size_t item = candidate.find("- Colours are written");
    if (item == std::string::npos) continue;
    paragraph = candidate.substr(item);
    std::smatch next;
    if (std::regex_search(paragraph.cbegin() + 2, paragraph.cend(), next, std::regex(R"( - [A-Z])")))
      paragraph.resize(2 + size_t(next.position()));
  }
  const size_t refusedFrom = paragraph.find("Other forms are refused:");
  ASSERT_NE(refusedFrom, std::string::npos) << paragraph;
  const std::regex quoted("`\"([^\"`]*)\"`");
  size_t taken = 0, refused = 0;
  for (auto it = std::sregex_iterator(paragraph.begin(), paragraph.end(), quoted); it != std::sregex_iterator(); ++it) {
    const bool refusedForm = size_t(it->position()) > refusedFrom;
    EXPECT_EQ(KxMapColor::Read(it->str(1)).has_value(), !refusedForm) << it->str(1);
    ++(refusedForm ? refused : taken);
  }
  EXPECT_GE(taken, 8u);
  EXPECT_GE(refused, 3u);
}

// The log lines the pages quote about a tile's transfer (`refused: <URL>
// (403)`) begin with what the network source writes, and a redirect's part
// is its own.
TEST(Pages, TheTransferLinesThePagesQuoteAreTheSourcesOwn) {
  const std::string source = ReadText(kSource + "/src/GenericProxy/Network/KxNetworkResourceProxy.cpp");
  std::vector<std::string> unknown;
  size_t quoted = 0;
  for (const std::string& page : Pages()) {
    for (const std::string& span : CodeSpans(page)) {
      const size_t url = span.find(": <URL>");
      if (url == std::string::npos) continue;
      ++quoted;
      if (source.find("\"" + span.substr(0, url + 2) + "\"") == std::string::npos) unknown.push_back(span);
      if (span.find("(redirected to <URL>)") != std::string::npos &&
          source.find("\" (redirected to \"") == std::string::npos)
        unknown.push_back(span);
    }
  }
  EXPECT_GE(quoted, 3u);
  EXPECT_EQ(unknown, std::vector<std::string>{});
}

// docs/render-command.md's examples of what the command says: each command
// line it gives ("$ velmara_render ...") run in a folder of its own says the
// lines the page shows after it ("/home/me" is that folder).
TEST(Pages, TheRenderCommandSaysWhatItsPageShows) {
  std::istringstream lines(ReadText(kSource + "/docs/render-command.md"));
  std::vector<std::pair<std::string, std::vector<std::string>>> examples;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("    $ velmara_render ", 0) == 0) {
      examples.push_back({line.substr(std::strlen("    $ velmara_render ")), {}});
    } else if (line.rfind("    ", 0) == 0 && !examples.empty() && line.rfind("    $", 0) != 0) {
      examples.back().second.push_back(line.substr(4));
    } else if (line.rfind("    ", 0) != 0) {
      // A paragraph between ends the example before it.
      if (!examples.empty() && !examples.back().second.empty()) examples.emplace_back();
    }
  }
  size_t run = 0;
  for (const auto& [arguments, said] : examples) {
    if (arguments.empty()) continue;
    SCOPED_TRACE(arguments);
    Kx::Test::TempDir home;
    const CommandRun ran = RunIn(home.Path(), kBuild + "/tools/render/velmara_render " + arguments);
    ++run;
    EXPECT_NE(ran.status, 0);
    for (std::string expected : said) {
      for (size_t at = expected.find("/home/me"); at != std::string::npos; at = expected.find("/home/me"))
        expected.replace(at, std::strlen("/home/me"), home.Path());
      EXPECT_NE(ran.err.find(expected + "\n"), std::string::npos) << expected << "\n" << ran.err;
    }
  }
  EXPECT_GE(run, 5u);
}

}  // namespace
