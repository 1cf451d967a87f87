#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "foundation/Math/KxMapCRC.h"

namespace {

using CodePoints = std::basic_string<unsigned int>;

TEST(KxMapCRC, ValuesOfByteAndCodePointNames) {
  EXPECT_EQ(3395655888u, KxMapCRC("abc").Value());
  EXPECT_EQ(3395655888u, KxMapCRC(std::string("abc")).Value());
  EXPECT_EQ(145416012u, KxMapCRC(CodePoints{'a', 'b', 'c'}).Value());
  EXPECT_NE(KxMapCRC("abc"), KxMapCRC(CodePoints{'a', 'b', 'c'}));
  EXPECT_EQ("abc", KxMapCRC(CodePoints{'a', 'b', 'c'}).Text());
  // Bytes above 127 count as unsigned.
  EXPECT_NE(KxMapCRC(std::string("\xE9")).Value(), KxMapCRC(std::string("\x69")).Value());
}

// Label texts are named by their code points however they arrive.
TEST(KxMapCRC, ATextHasOneIdentityWhetherUtf8OrDecoded) {
  EXPECT_EQ(1921908623u, KxMapCRC::OfText("Main Street").Value());
  EXPECT_EQ(2674257921u, KxMapCRC("Main Street").Value()) << "a name's bytes are another identity";
  const CodePoints strasse{'S', 't', 'r', 'a', 0xDF, 'e'};
  EXPECT_EQ(KxMapCRC(strasse), KxMapCRC::OfText("Stra\xC3\x9F" "e"));
  EXPECT_EQ(KxMapCRC(strasse), KxMapCRC::OfText(strasse));
  EXPECT_TRUE(KxMapCRC::null(KxMapCRC::OfText("")));
}

TEST(KxMapCRC, EmptyNamesAreNull) {
  EXPECT_EQ(0u, KxMapCRC().Value());
  EXPECT_EQ(0u, KxMapCRC("").Value());
  EXPECT_TRUE(KxMapCRC::null(KxMapCRC()));
  EXPECT_TRUE(KxMapCRC::null(KxMapCRC("")));
  EXPECT_TRUE(KxMapCRC::null(KxMapCRC(CodePoints())));
  EXPECT_FALSE(KxMapCRC::null(KxMapCRC("a")));
}

// A name reads as its text in every script, whichever way it came.
TEST(KxMapCRC, CodePointTextIsItsUtf8WhileValueCoversAll) {
  const CodePoints withAccent{0x48, 0xE9, 0x69};
  const CodePoints withNul{0x48, 0, 0x69};
  const CodePoints plain{0x48, 0x69};
  EXPECT_EQ("H\xC3\xA9i", KxMapCRC(withAccent).Text());
  EXPECT_EQ(std::string("H\0i", 3), KxMapCRC(withNul).Text());
  EXPECT_NE(KxMapCRC(withAccent), KxMapCRC(plain));
  EXPECT_NE(KxMapCRC(withNul), KxMapCRC(plain));
  const std::string street = "Улица Рябиновая";
  EXPECT_EQ(street, KxMapCRC::OfText(street).Text());
  // A supplementary character the host sent as two surrogates reads as one.
  EXPECT_EQ("\xF0\x9F\x9A\x97", KxMapCRC(CodePoints{0xD83D, 0xDE97}).Text());
}

TEST(KxMapCRC, ComparesAndPrintsByValueOnly) {
  // Leading NUL bytes leave a checksum started at 0 unchanged: one value,
  // two texts.
  KxMapCRC bytes("abc");
  KxMapCRC padded(std::string("\0abc", 4));
  ASSERT_NE(bytes.Text(), padded.Text());
  EXPECT_EQ(bytes, padded);
  EXPECT_FALSE(bytes != padded);
  EXPECT_FALSE(bytes < padded || padded < bytes);
  EXPECT_EQ(bytes.Value() < KxMapCRC("abd").Value(), bytes < KxMapCRC("abd"));

  std::map<KxMapCRC, int> byName{{KxMapCRC("road"), 1}, {KxMapCRC("rail"), 2}};
  EXPECT_EQ(1, byName.at(KxMapCRC("road")));

  std::ostringstream os;
  os << KxMapCRC("abc");
  EXPECT_EQ("3395655888", os.str());
}

}  // namespace
