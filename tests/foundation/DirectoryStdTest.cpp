/*
 * Checks a folder reader that moves one entry per ReadNext and reports the current entry's name,
 * against temporary folders that are filled, empty or absent.
 */
#include "foundation/DirectoryStd.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/TempDir.h"

using Kx::Foundation::DirectoryStd;

namespace {

std::vector<std::string> ReadAll(DirectoryStd& reader) {
  std::vector<std::string> names;
  while (reader.ReadNext()) names.push_back(reader.GetCurrentName());
  // Directory order is unspecified, so sorting makes the comparison independent of the file
  // system.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(DirectoryStdTest, ReadsEveryEntryButDots) {
  Kx::Test::TempDir tmp;
  tmp.WriteFile("a", "");
  tmp.WriteFile(".hidden", "");
  ASSERT_EQ(::mkdir((tmp / "sub").c_str(), 0700), 0);
  DirectoryStd reader(tmp.Path());
  EXPECT_EQ(reader.GetCurrentName(), "");
  EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{".hidden", "a", "sub"}));
  // ReadAll has already run the reader to its end; a further call must keep returning false.
  EXPECT_FALSE(reader.ReadNext());
}

TEST(DirectoryStdTest, EmptyOrMissingFolderYieldsNothing) {
  Kx::Test::TempDir tmp;
  DirectoryStd empty(tmp.Path());
  EXPECT_FALSE(empty.ReadNext());
  DirectoryStd missing(tmp / "missing");
  EXPECT_FALSE(missing.ReadNext());
  EXPECT_EQ(missing.GetCurrentName(), "");
}
