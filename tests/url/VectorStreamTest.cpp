#include <gtest/gtest.h>

#include <iterator>

#include "url/VectorStream.h"

namespace {

TEST(VectorStream, ReadsTheVectorsBytes) {
  const std::string text("tile bytes\0with a zero", 22);
  const std::vector<char> bytes(text.begin(), text.end());
  Kx::Url::basic_ivectorstream<char> stream(bytes);
  char piece[4];
  ASSERT_TRUE(stream.read(piece, 4));
  EXPECT_EQ(std::string(piece, 4), "tile");
  const std::string rest((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rest, text.substr(4));
  EXPECT_FALSE(stream.read(piece, 1));
  EXPECT_EQ(stream.gcount(), 0);

  const std::vector<char> empty;
  Kx::Url::basic_ivectorstream<char> nothing(empty);
  EXPECT_FALSE(nothing.read(piece, 1));
  EXPECT_EQ(nothing.gcount(), 0);
}

}  // namespace
