#include "GenericProxy/Network/KxServiceAddress.h"

#include <gtest/gtest.h>

#include <string>

#include "support/LogCapture.h"

namespace {

// The version moves only when the address does: a host that sets the same
// address again reloads nothing.
TEST(KxServiceAddress, PartsAreReplacedTogetherOrAloneAndOnlyAChangeCounts) {
  KxServiceAddress address("vector service URL", "vector");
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

// A request's path follows the base's path, and its parameters and then
// the address's query join the base's query.
TEST(KxServiceAddress, UrlsJoinThePathAndTheQueries) {
  KxServiceAddress address("vector service URL", "vector");
  EXPECT_FALSE(address.Url("/3/2/2")) << "no base yet";
  address.Set("HTTP://h/v/?x=1", "key=K");
  EXPECT_EQ("http://h/v/3/2/2?x=1&key=K", address.Url("/3/2/2").value_or("none"));
  EXPECT_EQ("http://h/v/?x=1&z=3&key=K", address.Url("", "z=3").value_or("none"));
  address.SetQuery("");
  EXPECT_EQ("http://h/v/?x=1&z=3", address.Url("", "z=3").value_or("none"));
  // Without a scheme, as the transfers would guess it.
  address.SetBase("h:8000/v");
  EXPECT_EQ("http://h:8000/v/3/2/2", address.Url("/3/2/2").value_or("none"));
}

// A base that cannot be read is refused with one line when it is set, and
// gives no URL until another is set; an empty one is no service, not a slip.
TEST(KxServiceAddress, ARefusedBaseGivesNoUrlAndIsLoggedOnce) {
  Kx::Test::LogCapture log;
  KxServiceAddress address("vector service URL", "vector");
  address.Set("http://:8000/v?key=SECRET", "token=S");
  address.SetQuery("token=T");
  EXPECT_FALSE(address.Url("/3/2/2"));
  EXPECT_EQ(1u, log.Count("vector service URL \"http://:8000/v?key=***\" refused: it names no host"));
  address.SetBase("");
  EXPECT_FALSE(address.Url("/3/2/2"));
  EXPECT_EQ(1u, log.Texts().size());
  address.SetBase("http://h");
  EXPECT_EQ("http://h/3/2/2?token=T", address.Url("/3/2/2").value_or("none"));
  for (const std::string& line : log.Texts()) EXPECT_EQ(std::string::npos, line.find("SECRET")) << line;
}

}  // namespace
