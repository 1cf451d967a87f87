/*
 * Checks how a merge reports its mistakes: one test counts the log lines of a document with
 * thousands of them, the other quotes keys and texts directly, so that each stays readable on one
 * line.
 */
#include "RenderEngine/Config/KxMapConfReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapConfSchema.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "support/LogCapture.h"

using Kx::Test::LogCapture;

namespace {

// Millions of one mistake are said for the first ten keys and counted in
// one more line; each kind is counted on its own.
TEST(KxMapConfReport, MistakesOfOneKindAreCountedPastTheFirstTen) {
  std::string document = R"({"view": {)";
  for (int i = 0; i < 2500; ++i) document += "\"unknown_" + std::to_string(i) + "\": 1, ";
  // Twelve members of one name are eleven repeats: ten are said and one is counted. The last
  // value, 11 / 20 = 0.55, must stand.
  for (int i = 0; i < 12; ++i) document += "\"overlay_alpha\": " + std::to_string(i / 20.0) + ", ";
  document += R"("default_zoom": 4}})";
  KxMapConf conf(configs_default_view_json);
  conf.CheckDocumentsAgainst(KxMapConfSchema::View());
  LogCapture log;
  EXPECT_TRUE(conf.ExtendFromJSON(std::vector<char>(document.begin(), document.end()), "many.json"));
  // Ten lines and a total for the unknown keys, and the same for the repeats; any further line
  // fails here.
  EXPECT_EQ(log.Count("(KxMapConf)"), 10u + 1u + 10u + 1u);
  EXPECT_EQ(log.Count("many.json: \"view.unknown_"), 10u);
  EXPECT_EQ(log.Count("many.json: 2490 more keys the built-in document lacks, merged as given (not each said)"), 1u);
  EXPECT_EQ(log.Count("many.json: 1 more keys given twice in one object, the last standing (not each said)"), 1u);
  EXPECT_EQ(*conf.GetParam<double>("view.overlay_alpha"), 0.55);
  EXPECT_EQ(*conf.GetParam<double>("view.default_zoom"), 4);
  EXPECT_EQ(*conf.GetParam<double>("view.unknown_2499"), 1);
}

TEST(KxMapConfReport, QuotesKeysAndTextsOnOneLine) {
  const struct {
    std::string text;
    const char* quoted;
  } cases[] = {
      {"edge.street", "\"edge.street\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nforged", "\"line\\x0aforged\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"Ari\xe9l", "\"Ari\\xe9l\""},
  };
  // Valid UTF-8 passes unchanged, while control characters and stray bytes become \x and two
  // digits. The explicit length 5 in the table keeps that text from ending at its nul.
  for (const auto& c : cases) EXPECT_EQ(KxMapConfReport::Quoted(c.text), c.quoted) << c.quoted;
  EXPECT_EQ(KxMapConfReport::Key(""), "the document's root");
  const std::string quoted = KxMapConfReport::Quoted(std::string(5000, 'k'));
  EXPECT_LT(quoted.size(), 210u);
  EXPECT_EQ(quoted.substr(quoted.size() - 4), "...\"");
}

}  // namespace
