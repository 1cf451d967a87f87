#include <gtest/gtest.h>

#include "url/MaskUrl.h"

namespace {

TEST(MaskUrl, DropsUserInfoAndMasksKeys) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://host/a/b?x=1", "http://host/a/b?x=1"},
      {"http://user:pw@host:8080/a", "http://host:8080/a"},
      {"http://user@host", "http://host"},
      {"http://us@er:p@ss@host/p@th?q=a@b", "http://host/p@th?q=a@b"},
      {"https://host/m?output=json&key=Secret-1", "https://host/m?output=json&key=***"},
      {"https://host/m?key=Secret&x=1#key=frag", "https://host/m?key=***&x=1#key=frag"},
      {"https://host/m?KEY=Secret&key=&monkey=banana&keys=1", "https://host/m?KEY=***&key=***&monkey=banana&keys=1"},
      {"https://u:p@host/m?key=a&key=b", "https://host/m?key=***&key=***"},
      {"config/x.json", "config/x.json"},
      {"", ""},
      {"?key=k", "?key=***"},
      {"http://host/p?", "http://host/p?"},
  };
  for (const auto& [url, masked] : cases) EXPECT_EQ(Kx::Url::MaskUrl(url), masked) << url;
}

}  // namespace
