#include "GenericProxy/KxServiceAddress.h"

#include <gtest/gtest.h>

namespace {

// The version moves only when the address does: a host that sets the same
// address again reloads nothing.
TEST(KxServiceAddress, PartsAreReplacedTogetherOrAloneAndOnlyAChangeCounts) {
  KxServiceAddress address;
  EXPECT_EQ(address.Version(), 0u);
  address.Set("http://a.test", "key=1");
  EXPECT_EQ(address.Get().base, "http://a.test");
  EXPECT_EQ(address.Get().query, "key=1");
  EXPECT_EQ(address.Version(), 1u);
  address.Set("http://a.test", "key=1");
  address.SetBase("http://a.test");
  address.SetQuery("key=1");
  EXPECT_EQ(address.Version(), 1u);

  address.SetBase("http://b.test");
  EXPECT_EQ(address.Get().query, "key=1") << "the query stays";
  address.SetQuery("");
  EXPECT_EQ(address.Get().base, "http://b.test") << "the base stays";
  EXPECT_EQ(address.Get().query, "");
  EXPECT_EQ(address.Version(), 3u);
}

}  // namespace
