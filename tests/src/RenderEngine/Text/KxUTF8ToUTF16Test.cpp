/*
 * Checks a strict UTF-8 to UTF-16 converter that takes a pointer and a byte count. A table pins
 * the units for chosen inputs, then a sweep runs through the one- and two-byte inputs. The rule
 * behind the table is one U+FFFD for each byte outside a well-formed sequence, so the overlong E0
 * 80 AF gives three.
 */
#include "RenderEngine/Text/KxUTF8ToUTF16.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct Case {
  const char* what;
  std::string bytes;
  std::u16string units;
};

TEST(KxUTF8ToUTF16Test, DecodesWellFormedTextAndReplacesEachBadByte) {
  // Some literals are split because a hex escape takes in the hex digits after it: \x9F followed
  // directly by e would be one escape.
  const Case cases[] = {
      {"ascii", "Stau", u"Stau"},
      {"two, three bytes", "Stra\xC3\x9F" "e \xE6\x9D\xB1", u"Stra\u00DFe \u6771"},
      {"outside the BMP", "Stau \xF0\x9F\x9A\x97", u"Stau \xD83D\xDE97"},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      {"NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"bytes that start nothing", "\xFF\xFE", u"\xFFFD\xFFFD"},
      {"lone continuation", "\x80" "A", u"\xFFFD" "A"},
      {"overlong NUL (modified UTF-8)", "\xC0\x80", u"\xFFFD\xFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},
      {"surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"cut at the end", "a\xE2\x82", u"a\xFFFD\xFFFD"},
      {"cut before ASCII", "\xC3" "A", u"\xFFFD" "A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.units, KxUTF8ToUTF16(c.bytes.data(), c.bytes.size())) << c.what;
  }
}

// Every string of up to two bytes, each in a buffer of exactly its length:
// no read past the end, and never more units than bytes.
TEST(KxUTF8ToUTF16Test, EveryShortInputStaysInsideItsBytes) {
  for (int length = 1; length <= 2; ++length) {
    for (int value = 0; value < (1 << (8 * length)); ++value) {
      std::unique_ptr<char[]> bytes(new char[length]);
      // Low byte first: value 0x4180 with length 2 gives the bytes 80 41.
      for (int i = 0; i < length; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
      const std::u16string units = KxUTF8ToUTF16(bytes.get(), length);
      ASSERT_LE(units.size(), size_t(length));
      ASSERT_FALSE(units.empty());
    }
  }
}

}  // namespace
