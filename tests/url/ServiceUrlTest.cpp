// Service addresses as people type them, slips included: the URL each gives
// for a tile, or the line that refuses it.
#include "url/ServiceUrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TileServerFixture.h"
#include "url/KxUrl.h"

namespace {

using Kx::Url::ServiceUrl;
using NoScheme = ServiceUrl::NoScheme;

// `address` read as `noScheme` says, joined with the path and parameters of
// a tile; or "refused: " and the fault.
std::string TileOf(const std::string& address, NoScheme noScheme = NoScheme::kRefused) {
  std::string fault;
  const std::optional<ServiceUrl> url = ServiceUrl::Read(address, {noScheme, false}, &fault);
  return url ? url->Join("/3/2/2", "key=K") : "refused: " + fault;
}

// Each form gives its tile's URL, or is refused with one line that names
// the setting, shows the address masked and says why; nothing of the secret
// shows.
TEST(ServiceUrl, AddressFormsGiveTheirTileUrlOrTheirRefusal) {
  const std::string at = "127.0.0.1:8000";
  const struct {
    std::string address;
    NoScheme noScheme;
    std::string tile;  // or "refused: " and the fault
  } cases[] = {
      {"http://h", NoScheme::kRefused, "http://h/3/2/2?key=K"},
      {"http://h:8000", NoScheme::kRefused, "http://h:8000/3/2/2?key=K"},
      {"http://h/v/", NoScheme::kRefused, "http://h/v/3/2/2?key=K"},
      {"http://h/v//", NoScheme::kRefused, "http://h/v/3/2/2?key=K"},
      {"HTTPS://H:1/v", NoScheme::kRefused, "https://H:1/v/3/2/2?key=K"},
      {"http://[::1]:8080/v", NoScheme::kRefused, "http://[::1]:8080/v/3/2/2?key=K"},
      // The base's query stays the query; the tile's parameters join it.
      {"http://h/v?access_token=T", NoScheme::kRefused, "http://h/v/3/2/2?access_token=T&key=K"},
      {"http://h/v/?x=1&", NoScheme::kRefused, "http://h/v/3/2/2?x=1&key=K"},
      {"https://h:443?api_key=T", NoScheme::kRefused, "https://h:443/3/2/2?api_key=T&key=K"},
      {"http://u:p@h/v", NoScheme::kRefused, "http://u:p@h/v/3/2/2?key=K"},
      // Without a scheme: as the transfers guess it, or over https.
      {"h:8000/v", NoScheme::kGuessed, "http://h:8000/v/3/2/2?key=K"},
      {"127.0.0.1:8000", NoScheme::kHttps, "https://127.0.0.1:8000/3/2/2?key=K"},
      {"localhost:8000/", NoScheme::kHttps, "https://localhost:8000/3/2/2?key=K"},
      {"[::1]:8000", NoScheme::kHttps, "https://[::1]:8000/3/2/2?key=K"},
      {"user:pw@h:80", NoScheme::kHttps, "https://user:pw@h:80/3/2/2?key=K"},

      {"", NoScheme::kGuessed, "refused: is empty"},
      {at + "/v?key=SECRET", NoScheme::kRefused, "refused: names no scheme (http:// or https://)"},
      {"ftp://" + at + "/v?key=SECRET", NoScheme::kGuessed,
       "refused: names the scheme \"ftp\", neither http nor https"},
      {"ftp.example.test/v?key=SECRET", NoScheme::kGuessed,
       "refused: names no scheme, and the one it would be given, \"ftp\", is neither http nor https"},
      {"http://:8000/v?key=SECRET", NoScheme::kRefused, "refused: names no host"},
      {"https://@", NoScheme::kRefused, "refused: names no host"},
      {"https://:443", NoScheme::kRefused, "refused: names no host"},
      {"https://#key=SECRET", NoScheme::kRefused, "refused: names no host"},
      {"http:///v?key=SECRET", NoScheme::kRefused, "refused: names no host"},
      {"http://user:SECRET@:8000/v", NoScheme::kRefused, "refused: names no host"},
      {"http://::1:8000/v?key=SECRET", NoScheme::kRefused,
       "refused: cannot be read as a URL (Port number was not a decimal number between 0 and 65535)"},
      {"http://" + at + " /v?key=SECRET", NoScheme::kRefused,
       "refused: cannot be read as a URL (Port number was not a decimal number between 0 and 65535)"},
      {"http://" + at + "/v\n?key=SECRET", NoScheme::kRefused, "refused: cannot be read as a URL (Bad path)"},
      {std::string("http://h/v\0?key=SECRET", 22), NoScheme::kRefused,
       "refused: cannot be read as a URL (a NUL byte)"},
      {"http://{subdomain}.h/v", NoScheme::kRefused, "refused: cannot be read as a URL (Bad hostname)"},
      // Read, but written with its host's escapes decoded into bytes no
      // host may hold.
      {"h%7F%5F\xff:8000/v", NoScheme::kGuessed, "refused: cannot be read as a URL (Bad hostname)"},
      {"http://h%7F/v", NoScheme::kRefused, "refused: cannot be read as a URL (Bad hostname)"},
      {"HTTPS:/" + at + "?key=SECRET", NoScheme::kHttps, "refused: lacks the \"//\" after \"HTTPS:\""},
      {"http:/" + at, NoScheme::kHttps, "refused: lacks the \"//\" after \"http:\""},
      {"https:" + at, NoScheme::kHttps, "refused: lacks the \"//\" after \"https:\""},
      {"https:443", NoScheme::kHttps, "refused: lacks the \"//\" after \"https:\""},
      {"http://h/v?key=SECRET#f", NoScheme::kRefused, "refused: has a fragment (\"#...\"), which no server is sent"},
      // A password in an address the parser cannot read.
      {"https:user:SECRET@" + at + "/tiles", NoScheme::kRefused, "refused: lacks the \"//\" after \"https:\""},
      {"user:SECRET@" + at + "/tiles", NoScheme::kRefused, "refused: names no scheme (http:// or https://)"},
      {"http://user:SECRET/pw@" + at + "/tiles", NoScheme::kRefused,
       "refused: cannot be read as a URL (Port number was not a decimal number between 0 and 65535)"},
      {"http://us er:SECRET@" + at + "/tiles", NoScheme::kRefused, "refused: cannot be read as a URL (Bad user)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(c.tile, TileOf(c.address, c.noScheme));
    std::string fault;
    if (ServiceUrl::Read(c.address, {c.noScheme, false}, &fault)) continue;
    const std::string line = ServiceUrl::Refusal("--vector-url", c.address, fault);
    EXPECT_EQ(0u, line.find("--vector-url \"")) << line;
    EXPECT_NE(std::string::npos, line.find("\" refused: it " + fault + "; no request is made with it")) << line;
    EXPECT_EQ(std::string::npos, line.find("SECRET")) << line;
    EXPECT_EQ(std::string::npos, line.find('\n')) << line;
  }
  // The address shows as given, without the "//" the line says it lacks.
  EXPECT_EQ("--vector-url \"https:/h/v?x=***\" refused: it lacks the \"//\" after \"https:\"; no request is made with it",
            ServiceUrl::Refusal("--vector-url", "https:/user:SECRET@h/v?x=1", "lacks the \"//\" after \"https:\""));

  // Paths join with one "/" between, however either side writes it; an
  // empty path or parameter list adds nothing.
  std::string fault;
  const std::optional<ServiceUrl> base = ServiceUrl::Read("http://h/v/?k=1", {}, &fault);
  ASSERT_TRUE(base) << fault;
  EXPECT_EQ("http://h/v/t.png?k=1", base->Join("t.png"));
  EXPECT_EQ("http://h/v/t.png?k=1", base->Join("//t.png"));
  EXPECT_EQ("http://h/v/?k=1", base->Join(""));
  EXPECT_EQ("http://h/v/?k=1&x=3&y=4", base->Join("", "x=3&y=4"));
}

// A password whose "/", "?", "#", "://" or "@" is not percent-encoded ends
// the user-info early, and the parser takes its start for the host: such an
// address is refused when it is set, and neither its refusal nor a URL made
// from it shows anything from the user-info up to its last "@".
TEST(ServiceUrl, APasswordWithUrlCharactersIsRefusedAndNeverShown) {
  const std::string at = "@127.0.0.1:9/tiles";
  const std::string host = "http://127.0.0.1:9/tiles";
  const std::string encode = "holds an \"@\" after its host (a password's \"/\", \"?\", \"#\" and \"@\" are written "
                             "percent-encoded: %2F, %3F, %23 and %40)";
  const std::string port = "cannot be read as a URL (Port number was not a decimal number between 0 and 65535)";
  const struct {
    std::string address;
    std::string fault;
    std::string refused;  // as the refusal shows it
  } cases[] = {
      // The user "localhost", a password starting with digits: read as a
      // port, and the rest of the password as a path, query or fragment.
      {"http://localhost:1/PwR8812" + at, encode, host},
      {"http://localhost:1/PwR8812" + at + "?lang=en", encode, host + "?lang=***"},
      {"http://localhost:1/Pw@R8812" + at, encode, host},
      {"http://localhost:1#PwR8812" + at, encode, host},
      // Its "@" in the query: the rest is that parameter's, every one of
      // which is the host's.
      {"http://localhost:1?PwR8812" + at, encode, "http://***"},
      // Not read at all.
      {"http://tileuser:PwR8812://x" + at, port, host},
      {"http://tileuser:PwR8812/x" + at, port, host},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    std::string fault;
    EXPECT_FALSE(ServiceUrl::Read(c.address, {NoScheme::kGuessed, false}, &fault));
    EXPECT_EQ(c.fault, fault);
    EXPECT_EQ("--vector-url \"" + c.refused + "\" refused: it " + fault + "; no request is made with it",
              ServiceUrl::Refusal("--vector-url", c.address, fault));
    // A tile's URL made from it, as a line shows it.
    const std::string tile = c.address.substr(0, c.address.find('?', c.address.find(at))) + "/14/6354/2639";
    EXPECT_EQ(host + "/14/6354/2639", ServiceUrl::Mask(tile));
  }
  // Percent-encoded, the password is the password.
  std::string fault;
  const std::optional<ServiceUrl> encoded =
      ServiceUrl::Read("http://localhost:1%2FPwR8812%3F%23%40@127.0.0.1:9/tiles", {}, &fault);
  ASSERT_TRUE(encoded) << fault;
  EXPECT_EQ(host + "/3/2/2", ServiceUrl::Mask(encoded->Join("/3/2/2")));
}

// A URL template's placeholders stand where the parser would refuse them
// and come back as written.
TEST(ServiceUrl, TemplatesKeepTheirPlaceholders) {
  const struct {
    std::string host;
    std::string url;
  } cases[] = {
      {"{subdomain}.imagery.test", "https://{subdomain}.imagery.test/tiles/a{quadkey}.jpeg?g=0&mkt={culture}"},
      {"HTTP://{subdomain}.localhost:8000/i/?{token}",
       "http://{subdomain}.localhost:8000/i/tiles/a{quadkey}.jpeg?{token}&g=0&mkt={culture}"},
  };
  for (const auto& c : cases) {
    std::string fault;
    const std::optional<ServiceUrl> host = ServiceUrl::Read(c.host, {NoScheme::kHttps, true}, &fault);
    ASSERT_TRUE(host) << c.host << ": " << fault;
    EXPECT_EQ(c.url, host->Join("/tiles/a{quadkey}.jpeg", "g=0&mkt={culture}"));
  }
}

// What the server is asked for: the tile's path before the base's query,
// the key after it.
class ServiceUrlServerTest : public Kx::Test::TileServerTest {};

TEST_F(ServiceUrlServerTest, TheServerSeesThePathBeforeTheQuery) {
  Server().SetHandler("/", [](const Kx::Tools::RecordedRequest&) { return Kx::Tools::ScriptedResponse::Ok("x"); });
  const std::string at = "127.0.0.1:" + std::to_string(Server().Port());
  const struct {
    std::string address;
    std::string target;
  } cases[] = {
      {"http://" + at + "/vector?access_token=T", "/vector/3/2/2?access_token=T&key=K"},
      {"HTTP://" + at + "/vector/", "/vector/3/2/2?key=K"},
      {"http://" + at + "?x=1", "/3/2/2?x=1&key=K"},
      {"http://u:p@" + at + "/v?x=1&", "/v/3/2/2?x=1&key=K"},
  };
  for (const auto& c : cases) {
    Server().ClearLog();
    std::vector<char> body;
    std::vector<std::string> headers;
    EXPECT_EQ(KxUrl::OK, KxUrl().Get(TileOf(c.address), body, headers, -1, std::string())) << c.address;
    const auto asked = Server().Requests();
    ASSERT_EQ(1u, asked.size()) << c.address;
    EXPECT_EQ(c.target, asked[0].target) << c.address;
  }
}

}  // namespace
