#include <gtest/gtest.h>

#include "url/MaskUrl.h"
#include "url/SecretParameters.h"

namespace {

TEST(MaskUrl, DropsUserInfoAndFragmentsAndMasksCredentialsWhereverTheySit) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://host/a/b?x=1", "http://host/a/b?x=1"},
      {"http://user:pw@host:8080/a", "http://host:8080/a"},
      {"http://user@host", "http://host/"},
      {"http://us@er:p@ss@host/p@th?q=a@b", "http://host/p@th?q=a@b"},
      {"https://host/m?output=json&key=Secret-1", "https://host/m?output=json&key=***"},
      {"https://host/m?x=1&key=Secret#key=frag", "https://host/m?x=1&key=***"},
      {"https://host/m?KEY=Secret&key=&monkey=banana&keys=1", "https://host/m?KEY=***&key=***&monkey=banana&keys=1"},
      {"https://u:p@host/m?key=a&key=b", "https://host/m?key=***&key=***"},
      {"https://h/v/1/2/3?x=1&access_token=T&Api_Key=T&apikey=T&token=T&signature=T",
       "https://h/v/1/2/3?x=1&access_token=***&Api_Key=***&apikey=***&token=***&signature=***"},
      {"gopher://h:70/?key=secret", "gopher://h:70/?key=***"},
      {"http://host/p?", "http://host/p?"},
      // Text no URL parser reads is masked as far as it looks like one, on
      // one line.
      {"config/x.json", "config/x.json"},
      {"", ""},
      {"?key=k", "?key=***"},
      {"h:8000/v/1/2/3?access_token=T", "h:8000/v/1/2/3?access_token=***"},
      {"https://#key=SECRET", "https://"},
      {"http://u:SECRET@:8000/v?token=S", "http://:8000/v?token=***"},
      {"http://127.0.0.1:1 /v\n?key=SECRET", "http://127.0.0.1:1 /v%0A?key=***"},
      {std::string("http://h/v\0?key=SECRET", 22), "http://h/v%00?key=***"},
  };
  for (const auto& [url, masked] : cases) EXPECT_EQ(Kx::Url::MaskUrl(url), masked) << url;
}

// The parameters a host gave with an address are secret whatever their
// names, in every URL shown from then on.
TEST(MaskUrl, TheParametersAHostGaveAreMaskedWhateverTheirNames) {
  const std::string url = "https://h/v/1/2/3?client=C&hostSig=S&BareSecretItem";
  EXPECT_EQ(url, Kx::Url::MaskUrl(url));
  Kx::Url::SecretParameters::Add("hostsig=old&baresecretitem");
  EXPECT_EQ("https://h/v/1/2/3?client=C&hostSig=***&***", Kx::Url::MaskUrl(url));
}

}  // namespace
