#include "GenericProxy/KxServiceAddress.h"

#include <gtest/gtest.h>

#include <string>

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

// One "/" between a base and its path, however the base ends.
TEST(KxServiceAddress, BasesAreJoinedWithOneSlash) {
  const struct {
    const char* base;
    const char* joined;
  } cases[] = {{"http://h:8000", "http://h:8000/14/1/2"},
               {"http://h:8000/", "http://h:8000/14/1/2"},
               {"http://h/v//", "http://h/v/14/1/2"},
               {"HTTPS://[::1]:1/v/", "HTTPS://[::1]:1/v/14/1/2"},
               {"", "/14/1/2"}};
  for (const auto& c : cases) EXPECT_EQ(c.joined, KxServiceAddress::Join(c.base, "/14/1/2")) << c.base;
}

// A base is asked only when it names http or https, in any case, and a host;
// the line that refuses one names the setting and masks its key.
TEST(KxServiceAddress, OnlyHttpAndHttpsBasesWithAHostAreAsked) {
  for (const char* url : {"http://h", "HTTPS://H:1/v/", "hTtP://[::1]:8080", "https://h?key=k"})
    EXPECT_EQ("", KxServiceAddress::Refusal("--vector-url", url)) << url;
  const struct {
    const char* url;
    const char* why;
  } refused[] = {
      {"", "is empty"},
      {"h:8000/v", "names no scheme (http:// or https://)"},
      {"ftp://x", "names the scheme \"ftp\", neither http nor https"},
      {"file:///", "names the scheme \"file\", neither http nor https"},
      {"gopher://h:70/?key=secret", "names the scheme \"gopher\", neither http nor https"},
      {"https://", "names no host"},
      {"http:///REST/v1", "names no host"},
  };
  for (const auto& r : refused) {
    const std::string line = KxServiceAddress::Refusal("--vector-url", r.url);
    EXPECT_EQ(0u, line.find("--vector-url \"")) << line;
    EXPECT_NE(std::string::npos, line.find(std::string("\" refused: it ") + r.why + "; no request is made with it"))
        << line;
    EXPECT_EQ(std::string::npos, line.find("secret")) << line;
  }
}

}  // namespace
