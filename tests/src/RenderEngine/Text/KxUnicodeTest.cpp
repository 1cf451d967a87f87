/*
 * Pins down a lenient UTF-8 decoder and the text forms of code points and glyph strings. The
 * decoder works on a range and returns a code with the position after it, so callers feed that
 * position back in until they reach the end. Bad input gives U+FFFD, and a run of stray
 * continuation bytes gives a single one. The encoder is stricter than the decoder: surrogate
 * halves and values beyond U+10FFFF, which decoding lets through, come out as U+FFFD.
 */
#include "RenderEngine/Text/KxUnicode.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RenderEngine/Text/KxMapGlyph.h"

namespace {

using Codes = std::basic_string<unsigned int>;
using Bytes = std::vector<uint8_t>;

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(KxUnicode, DecodesWellFormedBrokenAndModifiedUtf8) {
  struct Case {
    Bytes bytes;
    Codes codes;
  };
  const Case cases[] = {
      {{0x41}, {0x41}},
      {{0xC3, 0xA9}, {0xE9}},
      {{0xE2, 0x82, 0xAC}, {0x20AC}},
      {{0xF0, 0x9F, 0x98, 0x80}, {0x1F600}},
      {{0x80, 0x41}, {0xFFFD, 0x41}},
      {{0xFF, 0x41}, {0xFFFD, 0x41}},
      {{0x80, 0x80, 0x80, 0x41}, {0xFFFD, 0x41}},
      {{0xC3, 0x41}, {0xFFFD, 0x41}},
      {{0xE2, 0x82}, {0xFFFD}},
      // The host's NUL and surrogate halves pass through, as do values the
      // four-byte form reaches beyond U+10FFFF.
      {{0xC0, 0x80}, {0x0}},
      {{0xED, 0xA0, 0x80}, {0xD800}},
      {{0xF4, 0x90, 0x80, 0x80}, {0x110000}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KxUTF8StringToUnicodeString(Text(c.bytes)), c.codes) << ::testing::PrintToString(c.bytes);
  }
  // The expected string is built with a count, since a literal "\0" would convert to an empty
  // string and hide a lost NUL.
  EXPECT_EQ(KxMapGetString(KxUTF8StringToUnicodeString(Text({0xC0, 0x80}))), std::string(1, '\0'));
}

TEST(KxUnicode, CharDecodingReportsWhereTheNextCharacterStarts) {
  // C3 needs a continuation byte and 41 is none, so only C3 is consumed: the positions run 0, 1, 2
  // and then 5, the end.
  const std::string text = Text({0xC3, 0x41, 0xE2, 0x82, 0xAC});
  auto first = KxUTF8CharToUnicode(text, text.begin());
  EXPECT_EQ(first.first, 0xFFFDu);
  EXPECT_EQ(first.second - text.begin(), 1);
  auto second = KxUTF8CharToUnicode(text, first.second);
  EXPECT_EQ(second.first, 0x41u);
  auto third = KxUTF8CharToUnicode(text, second.second);
  EXPECT_EQ(third.first, 0x20ACu);
  EXPECT_EQ(third.second, text.end());
  // At the end the decoder reports U+FFFD and does not advance, so a loop has to compare with the
  // end itself and cannot rely on the code returned.
  auto atEnd = KxUTF8CharToUnicode(text, text.end());
  EXPECT_EQ(atEnd.first, 0xFFFDu);
  EXPECT_EQ(atEnd.second, text.end());
}

// Every byte string of up to three bytes, each in a heap block of exactly its
// length, so that AddressSanitizer sees any read past the end.
TEST(KxUnicode, EveryShortByteStringDecodesWithinItsBytes) {
  size_t failures = 0;
  auto check = [&](const char* begin, size_t n) {
    const char* position = begin;
    const char* end = begin + n;
    while (position != end) {
      const auto decoded = KxUTF8CharToUnicode(position, end);
      // Each step must move forward and stay inside the range, or the loop would not end or would
      // read past it. 0x1FFFFF is the largest value a four-byte sequence can carry: 3 bits in the
      // lead byte plus 3 times 6 make 21 bits.
      if (decoded.second <= position || decoded.second > end || decoded.first > 0x1FFFFF) {
        // The sweep covers more than 16 million strings, so the first ten failures are printed and
        // the rest are just counted.
        if (++failures <= 10)
          ADD_FAILURE() << "code " << decoded.first << " after "
                        << ::testing::PrintToString(Bytes(begin, end));
        return;
      }
      position = decoded.second;
    }
  };
  check(nullptr, 0);
  std::unique_ptr<char[]> one(new char[1]), two(new char[2]), three(new char[3]);
  for (int a = 0; a < 256; ++a) {
    // The blocks share their leading bytes, so each inner loop sets one further byte and the outer
    // ones stay valid.
    one[0] = two[0] = three[0] = char(a);
    check(one.get(), 1);
    for (int b = 0; b < 256; ++b) {
      two[1] = three[1] = char(b);
      check(two.get(), 2);
      for (int c = 0; c < 256; ++c) {
        three[2] = char(c);
        check(three.get(), 3);
      }
    }
  }
  EXPECT_EQ(failures, 0u);
}

TEST(KxUnicode, EveryProperPrefixOfASequenceAtTheEndGivesOneReplacement) {
  const Bytes sequences[] = {{0xC3, 0xA9}, {0xE2, 0x82, 0xAC}, {0xF0, 0x9F, 0x98, 0x80}};
  for (const Bytes& sequence : sequences) {
    // Stops one short of the full length: the three sequences give 1 + 2 + 3 = 6 prefixes, and
    // each must be consumed whole as one U+FFFD.
    for (size_t length = 1; length < sequence.size(); ++length) {
      Bytes prefix(sequence.begin(), sequence.begin() + length);
      std::unique_ptr<char[]> block(new char[length]);
      std::copy(prefix.begin(), prefix.end(), block.get());
      const auto decoded = KxUTF8CharToUnicode(block.get(), block.get() + length);
      EXPECT_EQ(decoded.first, 0xFFFDu) << ::testing::PrintToString(prefix);
      EXPECT_EQ(decoded.second, block.get() + length) << ::testing::PrintToString(prefix);
    }
  }
}

// Builds a glyph string in which only the codes differ; face, sizes and style are the same filler
// for each glyph.
KxMapGlyphString Glyphs(const std::vector<unsigned int>& codes) {
  auto glyphs = std::make_shared<std::deque<std::shared_ptr<KxMapGlyph>>>();
  for (unsigned int code : codes)
    glyphs->push_back(std::make_shared<KxMapGlyph>(code, "Face", 16, 0, 0, 32, 32, eKxMapFontStyle_Regular));
  return glyphs;
}

TEST(KxUnicode, ReadableFormsOfCodePointTextsAndGlyphStrings) {
  EXPECT_EQ(KxMapGetString(Codes{0x48, 0xE9, 0x69}), "H\xC3\xA9i");
  EXPECT_EQ(KxMapGetString(Codes{0x20AC, 0x1F697}), "\xE2\x82\xAC\xF0\x9F\x9A\x97");
  // A surrogate pair is its character; a surrogate alone or a value beyond
  // U+10FFFF is U+FFFD.
  EXPECT_EQ(KxMapGetString(Codes{0xD83D, 0xDE97}), "\xF0\x9F\x9A\x97");
  // DE97 is a low half with no high half before it, and D83D is followed by 41 instead of a low
  // half, so neither pairs up. In the right order they make 0x10000 + 0x3D * 0x400 + 0x297 =
  // 0x1F697.
  EXPECT_EQ(KxMapGetString(Codes{0xDE97, 0xD83D, 0x41, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD" "A\xEF\xBF\xBD");
  // Decoding and encoding give the text back.
  EXPECT_EQ(KxMapGetString(KxUTF8StringToUnicodeString("Улица Рябиновая")), "Улица Рябиновая");

  // One code for each stream form: a printable character as itself, a control character by number,
  // and 0xE9 as decimal 233.
  KxMapGlyphString glyphs = Glyphs({0x61, 0x07, 0xE9});
  std::ostringstream stream;
  stream << glyphs;
  EXPECT_EQ(stream.str(), "a<char 7><unicode 233>");
  EXPECT_EQ(KxMapGetString(glyphs), "a\x07\xC3\xA9");

  // Missing glyphs: the stream names them, the byte form drops them; a NUL
  // code is kept.
  glyphs = Glyphs({0x0, 0x62});
  // The codes become 0, missing glyph, 0x62, so the gap lies between two glyphs that must both
  // survive.
  glyphs->insert(glyphs->begin() + 1, nullptr);
  std::ostringstream withGap;
  withGap << glyphs;
  EXPECT_EQ(withGap.str(), "<char 0><null glyph pointer>b");
  EXPECT_EQ(KxMapGetString(glyphs), std::string("\0b", 2));

  std::ostringstream none;
  // A default KxMapGlyphString is a null pointer, not an empty deque; both text forms must accept
  // it.
  none << KxMapGlyphString();
  EXPECT_EQ(none.str(), "");
  EXPECT_EQ(KxMapGetString(KxMapGlyphString()), "");
}

}  // namespace
