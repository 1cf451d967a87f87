#include "url/CacheName.h"

#include <gtest/gtest.h>

#include <regex>
#include <iterator>
#include <string>
#include <vector>

#include "support/FreshProcess.h"
#include "url/SecretParameters.h"

using Kx::Url::CacheName;

namespace {

const CacheName kNames(std::string(32, 'k'));

// Two requests whose answers may differ never share a name: the engine's
// own values, the host's, an address's own query, values nesting a query
// and the user-info each tell them apart, however the rule that hides them
// from lines reads their names ("quadkey" holds "key").
TEST(CacheNameTest, RequestsWhoseAnswersMayDifferHaveNamesOfTheirOwn) {
  EXPECT_IN_FRESH_PROCESS({
    // As a host gives them with an address.
    Kx::Url::SecretParameters::Add("lang=en&style=day&pwd=v1");
    const struct {
      const char* one;
      const char* other;
    } cases[] = {
        {"http://h/tiles?quadkey=0231&g=1", "http://h/tiles?quadkey=0232&g=1"},
        {"http://h/tiles?filter=type%3Droad", "http://h/tiles?filter=type%3Drail"},
        {"http://h/v/3/2/2?lang=en", "http://h/v/3/2/2?lang=de"},
        {"http://h/v/3/2/2?style=day", "http://h/v/3/2/2?style=night"},
        {"http://h/v/6?pwd=v1", "http://h/v/6?pwd=v2"},
        {"http://u:one@h/v/1", "http://u:two@h/v/1"},
        {"http://h/v/5?next=http%3A%2F%2Fa%2F", "http://h/v/5?next=http%3A%2F%2Fb%2F"},
        {"http://h/a0@2x.png", "http://h/a1@2x.png"},
        {"http://h/t?x=1&y=2&z=3", "http://h/t?x=1&y=3&z=3"},
        {"http://h/v/3/2/2?lang=en", "http://h/v/3/2/2"},
    };
    for (const auto& c : cases) EXPECT_NE(kNames.Of(c.one), kNames.Of(c.other)) << c.one << " / " << c.other;
  });
}

// No value of the query is readable in a name, nor the user-info: a host
// may pass its secret under any name. The path and the parameters' names
// stay, so that a name says which tile it holds.
TEST(CacheNameTest, EveryValueStandsOnlyAsItsKeyedHash) {
  const std::string hash = "~[0-9a-f]{16}";
  const struct {
    const char* url;
    std::string name;  // a regular expression
  } cases[] = {
      {"http://h/v/3/2/2", "http://h/v/3/2/2"},
      {"http://h/v/3/2/2?x=SECRET0", "http://h/v/3/2/2\\?x=" + hash},
      {"http://u:SECRET2@h/v/1", "http://" + hash + "@h/v/1"},
      {"http://h/v/3/2/2?lang=SECRET1&x=1", "http://h/v/3/2/2\\?lang=" + hash + "&x=" + hash},
      {"http://h/t?quadkey=0231;pwd=SECRET3", "http://h/t\\?quadkey=" + hash + ";pwd=" + hash},
      {"http://h/v?next=http%3A%2F%2Fu%3ASECRET4%40g%2F", "http://h/v\\?next=" + hash},
      {"http://h/v?SECRET5%3D", "http://h/v\\?" + hash},
      {"http://h/v?a=1&&b=2", "http://h/v\\?a=" + hash + "&&b=" + hash},
      {"tiles/a/1", "tiles/a/1"},
      {"tiles?a=SECRET6", hash},
      {"https:u:SECRET7@h/", hash},
  };
  for (const auto& c : cases) {
    const std::string name = kNames.Of(c.url);
    EXPECT_TRUE(std::regex_match(name, std::regex(c.name))) << c.url << " named " << name;
    EXPECT_EQ(name.find("SECRET"), std::string::npos) << name;
  }
  // Keyed: another key, other hashes.
  EXPECT_NE(CacheName(std::string(32, 'o')).Of("http://h/v?lang=SECRET1"), kNames.Of("http://h/v?lang=SECRET1"));
}

// A name is a function of the URL and the key alone: the addresses a
// process was given, whose parameters its lines mask, change no name, so
// that every process sharing the folder finds what another stored.
TEST(CacheNameTest, ANameIsTheSameWhateverAddressesTheProcessWasGiven) {
  EXPECT_IN_FRESH_PROCESS({
    const char* const urls[] = {
        "http://127.0.0.1:9/tiles/a0231.jpeg?g=1&mkt=de-DE&lang=de",
        "http://h/v/3/2/2?style=day&pwd=v1&x=1",
        "http://u:pw@h/v/1?mkt=en-US;key=K",
    };
    std::vector<std::string> before;
    for (const char* url : urls) before.push_back(kNames.Of(url));
    Kx::Url::SecretParameters::Add("mkt=de-DE&lang=de");
    Kx::Url::SecretParameters::Add("style=day&pwd=v1");
    for (size_t i = 0; i < std::size(urls); ++i) EXPECT_EQ(kNames.Of(urls[i]), before[i]) << urls[i];
    // Lines still mask what a host gave.
    EXPECT_EQ(Kx::Url::SecretParameters::Mask("g=1&mkt=de-DE"), "g=1&mkt=***");
  });
}

// The parameters a service's key or token travels under are left out, and
// the fragment, which no server is sent: a host that changes its key keeps
// its tiles.
TEST(CacheNameTest, KeysAndTokensAreLeftOut) {
  const struct {
    const char* url;
    const char* same;
  } cases[] = {
      {"http://h/v/1?x=1&key=K", "http://h/v/1?x=1"},
      {"http://h/v/1?api_key=K&x=1", "http://h/v/1?x=1"},
      {"http://h/v/1?Access-Token=K;x=1;apikey=K", "http://h/v/1?x=1"},
      {"http://h/v/1?token=K", "http://h/v/1"},
      {"http://h/v/1#part", "http://h/v/1"},
  };
  for (const auto& c : cases) EXPECT_EQ(kNames.Of(c.url), kNames.Of(c.same)) << c.url;
  EXPECT_EQ(kNames.Of("http://h/v/1?token=K"), "http://h/v/1");
  EXPECT_EQ(kNames.Of("http://h/v/1?x=1&key=K1&subscription-key=S1"),
            kNames.Of("http://h/v/1?x=1&key=K2&subscription-key=S2"));
}

}  // namespace
