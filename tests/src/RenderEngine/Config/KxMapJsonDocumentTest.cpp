/*
 * Tests that KxMapJsonDocument turns a byte range into one JSON object or refuses it with a
 * message, and that its UTF-8 check tells valid from invalid bytes. A refused document has a null
 * root and a fault text; an accepted one has an object root and an empty fault. The fault gives
 * the name passed in and, for syntax errors, the place.
 */
#include "RenderEngine/Config/KxMapJsonDocument.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <string>

namespace {

// The documents people write by hand, with the mistakes they make: each is
// one object or refused whole, with its name and the place of the fault.
TEST(KxMapJsonDocument, AcceptsExactlyOneObject) {
  // Columns count characters from 1, bytes count from 0. The first object of the early-closed case
  // is 33 bytes long, so the text after it is at column 34, byte 33. In the accented case the
  // two-byte letters occur twice, so byte 17 is column 16.
  const struct {
    const char* name;
    std::string text;
    const char* fault;  // "" when read
  } cases[] = {
      {"one object", R"({"view": {"overlay_alpha": 0.25}})", ""},
      {"white space and a C string's NULs after it", std::string("\n {\"a\": 1} \r\n\t") + '\0' + '\0', ""},
      {"the root closed one brace early", "{\"view\": {\"overlay_alpha\": 0.25}},\n \"vehicle\": {\"model_scale\": 5}}",
       "host.json: text after the document's end at line 1, column 34 (byte 33): a closing brace too many, or a "
       "second document"},
      {"a closing brace too many", R"({"view": {"overlay_alpha": 0.25}}})",
       "host.json: text after the document's end at line 1, column 34 (byte 33)"},
      {"two documents pasted", "{\"view\": {\"overlay_alpha\": 0.25}}\n{\"vehicle\": {\"model_scale\": 5}}",
       "host.json: text after the document's end at line 2, column 1 (byte 34)"},
      {"words after it", "{\"a\": 1} and more", "text after the document's end at line 1, column 10 (byte 9)"},
      {"a NUL between two documents", std::string("{\"a\": 1}") + '\0' + "{\"a\": 2}",
       "text after the document's end at line 1, column 9 (byte 8)"},
      {"a closing brace too few", "{\"view\": {\n  \"overlay_alpha\": 0.25\n}\n",
       "host.json: not a JSON document, it ends at line 3, column 2 (byte 36) with 1 brace, bracket or quote still "
       "open"},
      {"cut inside a text", R"({"view": {"name": "ab)",
       "not a JSON document, it ends at line 1, column 22 (byte 21) with 3 braces, brackets or quotes still open"},
      {"a missing comma", "{\n  \"view\": {\n    \"default_zoom\": 5\n    \"default_lat\": 1\n  }\n}",
       "host.json: not a JSON document, fault at line 4, column 5 (byte 40)"},
      {"a column counts characters", "{\"name\": \"\xc3\xa9t\xc3\xa9\" x}",
       "not a JSON document, fault at line 1, column 16 (byte 17)"},
      {"null", "null", "host.json: the document is null, not an object"},
      {"an array", "[1, 2]", "the document is an array, not an object"},
      {"a number", " 42 ", "the document is a number, not an object"},
      {"a text", R"("text")", "the document is a string, not an object"},
      {"true", "true", "the document is a bool, not an object"},
      {"empty", "", "host.json: no JSON document in it, it is empty"},
      {"white space", " \n\t", "host.json: no JSON document in it, only white space"},
      {"one byte too many", "{\"a\": \"" + std::string(KxMapJsonDocument::kMaxBytes - 8, 'x') + "\"}",
       "host.json: 262145 bytes, more than the 262144 a document may have"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The size is passed separately, so NULs within the text reach the parser: trailing ones are
    // accepted, one followed by more text is refused.
    const KxMapJsonDocument document(c.text.data(), c.text.size(), "host.json");
    const std::string fault(c.fault);
    if (fault.empty()) {
      EXPECT_TRUE(cJSON_IsObject(document.Root()));
      EXPECT_EQ(document.Fault(), "");
    } else {
      EXPECT_EQ(document.Root(), nullptr);
      // A substring search, so a case may list only the part of the message it is about.
      EXPECT_NE(document.Fault().find(fault), std::string::npos) << document.Fault();
    }
  }
  // The largest document there may be is read.
  const std::string largest = "{\"a\": \"" + std::string(KxMapJsonDocument::kMaxBytes - 9, 'x') + "\"}";
  // The text around the filler takes 9 bytes, so kMaxBytes - 9 fills the limit of 262144 exactly,
  // while the refused case above uses - 8 and has one byte more.
  EXPECT_TRUE(KxMapJsonDocument(largest.data(), largest.size(), "host.json").Root());
}

TEST(KxMapJsonDocument, TellsUtf8FromOtherBytes) {
  // Covers the empty text and sequences of one, two, three and four bytes.
  for (const char* text : {"", "Arial", "caf\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x97\xba"}) {
    EXPECT_TRUE(KxMapJsonDocument::IsUtf8(text)) << text;
  }
  // A Latin-1 byte, a cut sequence, an overlong form, a surrogate, past U+10FFFF.
  for (const char* text : {"Ari\xe9l", "\xc3", "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"}) {
    // Some of these sit right at a limit: ED A0 80 would be U+D800, the first surrogate, and F4 90
    // 80 80 would be U+110000, one past the last code point.
    EXPECT_FALSE(KxMapJsonDocument::IsUtf8(text)) << text;
  }
}

}  // namespace
