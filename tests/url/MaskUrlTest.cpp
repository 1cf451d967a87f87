#include <gtest/gtest.h>

#include "url/MaskUrl.h"
#include "url/SecretParameters.h"

namespace {

// The parameters that stay shown have names no test of this program gives
// with a service's address: those become secret to the end of the process,
// and the program runs its tests one after the other.
TEST(MaskUrl, DropsUserInfoAndFragmentsAndMasksCredentialsWhereverTheySit) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://host/a/b?shown=1", "http://host/a/b?shown=1"},
      {"http://user:pw@host:8080/a", "http://host:8080/a"},
      {"http://user@host", "http://host/"},
      // Unreadable (the parser takes the first "@" for the user's end): the
      // password might hold every "@" but the last, which hides the host.
      {"http://us@er:p@ss@host/p@th?q=a@b", "http://b"},
      {"https://host/m?output=json&key=Secret-1", "https://host/m?output=json&key=***"},
      {"https://host/m?shown=1&key=Secret#key=frag", "https://host/m?shown=1&key=***"},
      {"https://host/m?KEY=Secret&key=&keys=1&shown=1", "https://host/m?KEY=***&key=***&keys=***&shown=1"},
      {"https://u:p@host/m?key=a&key=b", "https://host/m?key=***&key=***"},
      {"https://h/v/1/2/3?shown=1&access_token=T&Api_Key=T&apikey=T&token=T&signature=T",
       "https://h/v/1/2/3?shown=1&access_token=***&Api_Key=***&apikey=***&token=***&signature=***"},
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
      // Read, but written back with the host's escapes decoded.
      {"tp:///[{u@c%7F%2", "tp://c%7F%2"},
      // Nothing of a user-info shows, whatever its password holds and
      // however the scheme is written.
      {"https:user:SECRET@127.0.0.1:9/tiles", "https:127.0.0.1:9/tiles"},
      {"https:/user:SECRET@127.0.0.1:9/tiles", "https://127.0.0.1:9/tiles"},
      {"user:SECRET@127.0.0.1:9/tiles", "127.0.0.1:9/tiles"},
      {"http://user:SEC/RET@127.0.0.1:9/tiles", "http://127.0.0.1:9/tiles"},
      {"http://us er:SECRET@127.0.0.1:9/tiles", "http://127.0.0.1:9/tiles"},
      {"http://pu:se?cret@127.0.0.1:1", "http://127.0.0.1:1"},
      {"http://pu:se#cret@127.0.0.1:1", "http://127.0.0.1:1"},
      {"http://pu:se cret@127.0.0.1:1", "http://127.0.0.1:1"},
      {"http://tmpl:SECRET@{subdomain}.h/a{quadkey}.jpeg?g=1&token=SECRET",
       "http://{subdomain}.h/a{quadkey}.jpeg?g=1&token=***"},
      // A line of libcurl's that quotes a proxy setting: a password may hold
      // a "://", so all from the first one goes.
      {"proxy http://127.0.0.1:1: Unsupported proxy syntax in 'http://pu:sec/ret@127.0.0.1:1'",
       "proxy http://127.0.0.1:1'"},
      {std::string("http://h/v\0?key=SECRET", 22), "http://h/v%00?key=***"},
      // A password that ends its user-info early, the parser reads as a
      // host, a port and a path.
      {"http://localhost:1/SECRET@127.0.0.1:9/tiles/1/2/3", "http://127.0.0.1:9/tiles/1/2/3"},
      {"http://localhost:1?PwR8812@127.0.0.1:9/tiles", "http://127.0.0.1:9/tiles"},
      {"http://tileuser:SECRET://x@127.0.0.1:9/tiles", "http://127.0.0.1:9/tiles"},
      // Parameters parted by ";", and values that hold an address or a
      // query of their own, raw or percent-encoded.
      {"https://h/v?shown=1;access_token=SECRET;y=2", "https://h/v?shown=1;access_token=***;y=2"},
      {"https://h/v?redirect=http://u:SECRET@x/", "https://***"},
      {"https://h/v?token=a@SECRET&shown=1", "https://***&shown=1"},
      {"https://h/v?next=http://g/?key=SECRET&y=2", "https://h/v?next=***&y=2"},
      {"https://h/v?next=http%3A%2F%2Fu%3ASECRET%40g%2F&y=2", "https://h/v?next=***&y=2"},
      {"https://h/v?next=%2Fv%3Fkey%3DSECRET&y=2", "https://h/v?next=***&y=2"},
  };
  for (const auto& [url, masked] : cases) EXPECT_EQ(Kx::Url::MaskUrl(url), masked) << url;
}

// A credential's parameter is known by its name however the service spells
// it: percent-encoded, in any case, with or without "-" and "_".
TEST(MaskUrl, CredentialParametersAreKnownByTheirNamesHoweverSpelled) {
  for (const char* name : {"access-token", "accessToken", "api_token", "apiToken", "x-api-key", "ACCESS_TOKEN",
                           "access%5Ftoken", "access%5ftoken", "client_secret", "sig", "Signature", "code",
                           "X-Amz-Credential", "authorization", "passwd", "subscription-key"}) {
    const std::string masked = Kx::Url::MaskUrl(std::string("https://h/v/1/2/3?shown=1&") + name + "=SECRET&z=2");
    // The name as the parser writes it.
    EXPECT_EQ(0u, masked.find("https://h/v/1/2/3?shown=1&")) << masked;
    EXPECT_NE(std::string::npos, masked.find("=***&z=2")) << masked;
    EXPECT_EQ(std::string::npos, masked.find("SECRET")) << masked;
  }
  EXPECT_EQ(Kx::Url::MaskUrl("https://h/v?access_token=A&shown=1&access_token=B&access-token"),
            "https://h/v?access_token=***&shown=1&access_token=***&***");
  const std::string plain = "https://h/v?shown=1&z=2&lang=de&mode=live&style=night&signal=3&codec=png";
  EXPECT_EQ(Kx::Url::MaskUrl(plain), plain);
}

// The parameters a host gave with an address are secret whatever their
// names, compared as credentials' names are, in every URL shown from then on.
TEST(MaskUrl, TheParametersAHostGaveAreMaskedWhateverTheirNames) {
  const std::string url = "https://h/v/1/2/3?client=C&hostSig=S&BareItem";
  EXPECT_EQ(url, Kx::Url::MaskUrl(url));
  Kx::Url::SecretParameters::Add("Host-Sig=old&bare_item");
  EXPECT_EQ("https://h/v/1/2/3?client=C&hostSig=***&***", Kx::Url::MaskUrl(url));
}

}  // namespace
