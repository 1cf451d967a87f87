/*
 * Checks the edges of the colour type: malformed text, channel overflow, NaN factors and lookups
 * from several threads. Two ways of reading text are held apart: the constructor gives a colour
 * for each text tried, while Read returns an empty optional for forms it does not take. The
 * arithmetic tests fix where results wrap, truncate or saturate, because the operators differ in
 * this.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>

#include "RenderEngine/Config/KxMapColor.h"

namespace {

// Goes through the printed form, so a failure shows the four channels as text, and the parsing
// tests rely on the stream operator too.
std::string Str(const KxMapColor& c) {
  std::ostringstream os;
  os << c;
  return os.str();
}

TEST(KxMapColor, ParsesNamesAndHexText) {
  struct Case {
    const char* text;
    KxMapColor expected;
  } cases[] = {
      {"Red", {255, 0, 0, 255}},
      {"red", {255, 0, 0, 255}},
      {"RED", {255, 0, 0, 255}},
      {"LightGoldenrodYellow", {250, 250, 210, 255}},
      {"Gray", {128, 128, 128, 255}},
      {"LightGrey", {211, 211, 211, 255}},
      {"grey", {128, 128, 128, 255}},
      {"lightgray", {211, 211, 211, 255}},
      {"slategrey", {112, 128, 144, 255}},
      {"Transparent", {0, 0, 0, 0}},
      {" red", {0, 0, 0, 255}},
      {"red ", {0, 0, 0, 255}},
      {"", {0, 0, 0, 255}},
      {"#ff000080", {255, 0, 0, 128}},
      {"#FF000080", {255, 0, 0, 128}},
      {"#ff0000", {255, 0, 0, 255}},
      {"#0f0", {0, 255, 0, 255}},
      {"#80", {0, 0, 0, 128}},
      {"#zz", {0, 0, 0, 0}},
      {"#-", {0, 0, 0, 0}},
      {"#ffffffff00", {255, 255, 255, 255}},
      {"#ff0000ff and more", {255, 0, 0, 255}},
      {"red#ff0000ff", {0, 0, 0, 237}},
      {"x0x000000ff", {0, 0, 0, 255}},  // no "#": a name, and not in the table
      {"#0x0000ff01", {0, 0, 255, 1}},
      {"#-1", {255, 255, 255, 255}},
      {"#", {0, 0, 0, 0}},
  };
  // Names match in either case but not with blanks around them, and an unknown name gives opaque
  // black. In "red#ff0000ff" the hexadecimal reading starts after the first character, takes "ed",
  // 0xed = 237, and stops at the "#". Short numbers such as "#80" fill the low byte, which is
  // alpha; three digits are expanded instead.
  for (const Case& c : cases) EXPECT_EQ(Str(KxMapColor(std::string(c.text))), Str(c.expected)) << c.text;
  EXPECT_EQ(Str(KxMapColor()), "R:255 G:255 B:255 A:255");
}

// What a document may write, as designers write colours: "#" and 8, 6, 4
// or 3 digits, without alpha opaque, and the names of the web's table with
// both spellings of grey; the text form reads any other text as some colour
// all the same. Before, "#808080" was refused (and read as transparent
// teal), "#0f0", "grey" and "transparent" refused (and read as black).
TEST(KxMapColor, ReadsTheFormsADocumentMayWrite) {
  const struct {
    const char* text;
    std::optional<KxMapColor> expected;
  } cases[] = {
      {"#808080ff", KxMapColor(128, 128, 128, 255)}, {"#FFDDDDff", KxMapColor(255, 221, 221, 255)},
      {"#808080", KxMapColor(128, 128, 128, 255)},   {"#0f0", KxMapColor(0, 255, 0, 255)},
      {"#0F08", KxMapColor(0, 255, 0, 0x88)},        {"Gray", KxMapColor(128, 128, 128, 255)},
      {"grey", KxMapColor(128, 128, 128, 255)},      {"DarkSlateGrey", KxMapColor(47, 79, 79, 255)},
      {"rebeccapurple", KxMapColor(102, 51, 153, 255)}, {"transparent", KxMapColor(0, 0, 0, 0)},
      {"#80808", std::nullopt},                      {"#808080fff", std::nullopt},
      {"#80", std::nullopt},                         {"#0x808080", std::nullopt},
      {"#-8080808", std::nullopt},                   {"#8080 80f", std::nullopt},
      {"rgb(128, 128, 128)", std::nullopt},          {" red", std::nullopt},
      {"red#ff0000ff", std::nullopt},                {"", std::nullopt},
      {"#", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<KxMapColor> read = KxMapColor::Read(c.text);
    EXPECT_EQ(read.has_value(), c.expected.has_value()) << c.text;
    if (read && c.expected) EXPECT_EQ(*read, *c.expected) << c.text;
  }
}

TEST(KxMapColor, ArithmeticOrderAndPrinting) {
  // Sums wrap at 256 in each channel, alpha included: 200 + 100 = 300 gives 44, and 200 + 56 = 256
  // gives 0.
  EXPECT_EQ(KxMapColor(200, 200, 200, 200) + KxMapColor(100, 0, 0, 56), KxMapColor(44, 200, 200, 0));
  EXPECT_EQ(KxMapColor(10, 0, 0, 0) - KxMapColor(20, 0, 0, 0), KxMapColor(246, 0, 0, 0));
  EXPECT_EQ(KxMapColor(255, 128, 10, 255) * 0.5, KxMapColor(127, 64, 5, 127));
  // A negative product gives 0 instead of wrapping as the subtraction above does.
  EXPECT_EQ(KxMapColor(255, 128, 10, 255) * -1.0, KxMapColor(0, 0, 0, 0));
  EXPECT_EQ(KxMapColor(200, 0, 0, 0) * 1.5, KxMapColor(44, 0, 0, 0));
  EXPECT_EQ(KxMapColor(200, 0, 0, 0) * std::nan(""), KxMapColor(0, 0, 0, 0));
  // A huge product gives 255, although 200 * 1.5 = 300 just above wraps to 44, so this is no plain
  // clamp to the channel's range.
  EXPECT_EQ(KxMapColor(200, 0, 0, 0) * 1e300, KxMapColor(255, 0, 0, 0));
  EXPECT_FALSE(KxMapColor(1, 0, 0, 0) < KxMapColor(0, 255, 255, 255));
  // Red weighs most and alpha least, so blue 1 outranks alpha 1.
  EXPECT_TRUE(KxMapColor(0, 0, 0, 1) < KxMapColor(0, 0, 1, 0));
  std::ostringstream hex;
  hex << std::hex << KxMapColor(255, 0, 16, 255);
  EXPECT_EQ(hex.str(), "R:ff G:0 B:10 A:ff");
}

TEST(KxMapColor, FadingScalesOnlyAlphaAndTruncates) {
  EXPECT_EQ(KxMapColor(10, 20, 30, 200).Faded(0.5f), KxMapColor(10, 20, 30, 100));
  EXPECT_EQ(KxMapColor(255, 255, 255, 255).Faded(0.999f), KxMapColor(255, 255, 255, 254));
  EXPECT_EQ(KxMapColor(1, 2, 3, 128).Faded(1.0f), KxMapColor(1, 2, 3, 128));
  EXPECT_EQ(KxMapColor(1, 2, 3, 128).Faded(0.0f), KxMapColor(1, 2, 3, 0));
  // Factors outside 0 to 1 are brought to the nearer end, and NaN counts as 0, so alpha cannot
  // grow or wrap.
  EXPECT_EQ(KxMapColor(1, 2, 3, 128).Faded(2.0f).a, 128);
  EXPECT_EQ(KxMapColor(1, 2, 3, 128).Faded(-1.0f).a, 0);
  EXPECT_EQ(KxMapColor(1, 2, 3, 128).Faded(std::nanf("")).a, 0);
}

TEST(KxMapColor, BlendWeights) {
  const KxMapColor red(255, 0, 0, 255), blue(0, 0, 255, 255);
  // Each share is truncated before the two are added: 63.75 gives 63 and 191.25 gives 191, so two
  // opaque colours end at alpha 254.
  EXPECT_EQ(KxMapColor::BlendColors(red, 0.25, blue), KxMapColor(63, 0, 191, 254));
  EXPECT_EQ(KxMapColor::BlendColors(red, 1.0, blue), red);
  EXPECT_EQ(KxMapColor::BlendColors(red, 0.0, blue), blue);
  // Weights from configuration: above 1 counts as 1, NaN as 0; negatives keep their result.
  EXPECT_EQ(KxMapColor::BlendColors(red, 3.0, blue), red);
  EXPECT_EQ(KxMapColor::BlendColors(red, std::numeric_limits<double>::infinity(), blue), red);
  EXPECT_EQ(KxMapColor::BlendColors(red, std::nan(""), blue), blue);
  // Weight -0.5 leaves the other colour 1.5: red's share is negative and gives 0, and 100 * 1.5 =
  // 150.
  EXPECT_EQ(KxMapColor::BlendColors(red, -0.5, KxMapColor(100, 0, 0, 0)), KxMapColor(150, 0, 0, 0));
}

TEST(KxMapColor, FirstLookupsFromManyThreadsSeeACompleteTable) {
  std::vector<std::thread> threads;
  // Sized in advance, so each thread assigns its own element with no lock and no reallocation.
  std::vector<KxMapColor> results(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&results, i] { results[i] = KxMapColor(std::string("YellowGreen")); });
  for (auto& t : threads) t.join();
  for (const KxMapColor& c : results) EXPECT_EQ(c, KxMapColor(154, 205, 50, 255));
}

}  // namespace
