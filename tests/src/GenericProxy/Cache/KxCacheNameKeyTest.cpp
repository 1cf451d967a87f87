#include "GenericProxy/Cache/KxCacheNameKey.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/LogCapture.h"
#include "support/TempDir.h"

using Kx::Test::LogCapture;
using Kx::Test::TempDir;

namespace {

// Threads that ask a folder without a key at once all get the one key that
// landed, and later asks find it; another folder has another.
TEST(KxCacheNameKeyTest, AFolderHasOneKeyHoweverManyMakeItAtOnce) {
  TempDir dir;
  std::vector<std::optional<std::string>> keys(8);
  std::vector<std::thread> threads;
  for (auto& key : keys) {
    threads.emplace_back([&dir, &key] {
      std::string fault;
      if (const std::optional<KxCacheNameKey> made = KxCacheNameKey::Of(dir.Path(), &fault)) key = made->Bytes();
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::string fault;
  const std::optional<KxCacheNameKey> key = KxCacheNameKey::Of(dir.Path(), &fault);
  ASSERT_TRUE(key) << fault;
  EXPECT_EQ(key->Bytes().size(), KxCacheNameKey::kBytes);
  for (const auto& each : keys) EXPECT_EQ(each, key->Bytes());
  EXPECT_EQ(dir.ReadFile(KxCacheNameKey::kFileName), key->Bytes());
  EXPECT_TRUE(key->StillTheFolders());
  TempDir other;
  EXPECT_NE(KxCacheNameKey::Of(other.Path(), &fault)->Bytes(), key->Bytes());
}

// A key file cut short or grown is made afresh, with one line that says
// so; a folder that cannot hold one gives none, and says why.
TEST(KxCacheNameKeyTest, AKeyOfAnotherLengthIsMadeAfreshAndAFolderWithoutRoomForOneHasNone) {
  TempDir dir;
  for (const std::string damaged : {std::string(), std::string(5, 'x'), std::string(33, 'x')}) {
    dir.WriteFile(KxCacheNameKey::kFileName, damaged);
    LogCapture log;
    std::string fault;
    const std::optional<KxCacheNameKey> key = KxCacheNameKey::Of(dir.Path(), &fault);
    ASSERT_TRUE(key) << fault;
    EXPECT_EQ(key->Bytes().size(), KxCacheNameKey::kBytes);
    EXPECT_EQ(dir.ReadFile(KxCacheNameKey::kFileName), key->Bytes());
    EXPECT_EQ(log.Count("not a key (" + std::to_string(damaged.size()) +
                        " bytes): replaced by a new one; entries named with the old one are not found again"),
              1u);
    // Read again, it is the same key, without a word.
    EXPECT_EQ(KxCacheNameKey::Of(dir.Path(), &fault)->Bytes(), key->Bytes());
    EXPECT_EQ(log.Count("not a key"), 1u);
  }
  std::string fault;
  EXPECT_FALSE(KxCacheNameKey::Of(dir / "missing", &fault));
  EXPECT_NE(fault.find("cannot be made"), std::string::npos) << fault;
}

}  // namespace
