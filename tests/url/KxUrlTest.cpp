#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "support/RawServer.h"
#include "support/TempDir.h"
#include "support/TileServerFixture.h"
#include "support/UrlFetch.h"
#include "url/DefaultUrl.h"
#include "url/KxUrl.h"
#include "url/KxUrlStatistics.h"

using Kx::Test::Fetch;
using Kx::Test::Fetched;
using Kx::Test::RawServer;
using Kx::Tools::ScriptedResponse;

namespace {

class KxUrlTest : public Kx::Test::TileServerTest {};

std::string Text(KxUrl::ErrorCode code) {
  std::ostringstream out;
  out << code;
  return out.str();
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(KxUrlTest, GzipBodyArrivesDecodedWithEveryHeaderLine) {
  ScriptedResponse tile = ScriptedResponse::Ok(std::string(5000, 'v') + "tile");
  tile.gzip = true;
  tile.headers = {{"cache-control", "max-age=60"}, {"ETag", "\"abc\""}, {"Content-Type", "application/x-protobuf"}};
  Server().SetRoute("/tile", tile);

  const Fetched fetched = Fetch(Url("/tile"));
  EXPECT_EQ(fetched.code, KxUrl::OK);
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, tile.body);
  ASSERT_FALSE(fetched.headers.empty());
  EXPECT_EQ(fetched.headers.front(), "HTTP/1.1 200 OK\r\n");
  EXPECT_EQ(fetched.headers.back(), "\r\n");
  for (const std::string& line : fetched.headers) EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << line;
  EXPECT_TRUE(HasLine(fetched.headers, "cache-control: max-age=60\r\n"));
  EXPECT_TRUE(HasLine(fetched.headers, "Content-Encoding: gzip\r\n"));
  EXPECT_TRUE(HasLine(fetched.headers, "ETag: \"abc\"\r\n"));

  const auto requests = Server().Requests("/tile");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("User-Agent"), "KoraMex Client/1.0");
  EXPECT_EQ(requests[0].Header("Accept-Encoding"), "gzip,deflate");
}

TEST_F(KxUrlTest, StatusesMapToResults) {
  struct Case {
    int status;
    KxUrl::ErrorCode code;
    std::string body;  // delivered
  };
  const Case cases[] = {
      {200, KxUrl::OK, "served"},  {204, KxUrl::OK, ""},           {300, KxUrl::OK, "served"},
      {404, KxUrl::HttpError, ""}, {500, KxUrl::HttpError, ""}, {503, KxUrl::HttpError, ""},
  };
  for (const Case& c : cases) {
    ScriptedResponse response = ScriptedResponse::Ok(c.status == 204 ? "" : "served");
    response.status = c.status;
    Server().SetRoute("/s", response);
    const Fetched fetched = Fetch(Url("/s"));
    EXPECT_EQ(fetched.code, c.code) << c.status;
    EXPECT_EQ(fetched.status, c.status);
    EXPECT_EQ(fetched.body, c.body) << c.status;
  }
}

// A service that moved: each redirect status is followed to the address in
// its Location, absolute or relative, and the answer, its status and its
// header lines are the last address's, not the redirect's long lifetime.
TEST_F(KxUrlTest, RedirectsAreFollowedToTheAnswerOfTheLastAddress) {
  ScriptedResponse moved = ScriptedResponse::Ok("tile");
  moved.headers = {{"Cache-Control", "max-age=60"}};
  Server().SetRoute("/moved/tile", moved);
  for (int status : {301, 302, 303, 307, 308}) {
    for (const std::string& location : {Url("/moved/tile"), std::string("/moved/tile")}) {
      SCOPED_TRACE(std::to_string(status) + " to " + location);
      ScriptedResponse redirect = ScriptedResponse::Ok("moved");
      redirect.status = status;
      redirect.headers = {{"Location", location}, {"Cache-Control", "max-age=31536000"}};
      Server().SetRoute("/tile", redirect);
      Server().ClearLog();
      KxUrl handle;
      const Fetched fetched = Fetch(handle, Url("/tile"));
      EXPECT_EQ(fetched.code, KxUrl::OK);
      EXPECT_EQ(fetched.status, 200);
      EXPECT_EQ(fetched.body, "tile");
      ASSERT_FALSE(fetched.headers.empty());
      EXPECT_EQ(fetched.headers.front(), "HTTP/1.1 200 OK\r\n");
      EXPECT_TRUE(HasLine(fetched.headers, "Cache-Control: max-age=60\r\n"));
      EXPECT_FALSE(HasLine(fetched.headers, "Cache-Control: max-age=31536000\r\n"));
      EXPECT_EQ(handle.LastFailure().reason, "");
      EXPECT_EQ(Server().Count("/tile"), 1u);
      EXPECT_EQ(Server().Count("/moved/tile"), 1u);
    }
  }
}

// A redirect loop ends after a few redirects, and a redirect to a scheme
// other than http and https is not followed: each fails named, in its
// transfer's record too, and nothing of another scheme is read.
TEST_F(KxUrlTest, ARedirectLoopAndARedirectToAnotherSchemeFailNamed) {
  Kx::Test::TempDir folder;
  const std::string file = folder.WriteFile("secret.txt", "local secret");
  const struct {
    std::string location;
    std::string reason;
    size_t asked;  // times the redirecting address was asked
  } cases[] = {
      {"/tile", "too many redirects", size_t(Kx::Url::DefaultUrl::kMaxRedirects) + 1},
      {"file://" + file, "redirect to a scheme not allowed", 1},
      {"ftp://127.0.0.1:" + std::to_string(Server().Port()) + "/f", "redirect to a scheme not allowed", 1},
  };
  const auto statistics = KxUrlStatistics::GetInstance();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    ScriptedResponse redirect = ScriptedResponse::Status(302);
    redirect.headers = {{"Location", c.location}};
    Server().SetRoute("/tile", redirect);
    Server().ClearLog();
    KxUrl handle;
    const Fetched fetched = Fetch(handle, Url("/tile"));
    EXPECT_EQ(fetched.code, KxUrl::Unspecified);
    EXPECT_EQ(fetched.body.find("secret"), std::string::npos);
    EXPECT_EQ(handle.LastFailure().reason, c.reason);
    EXPECT_FALSE(handle.LastFailure().detail.empty());
    EXPECT_EQ(statistics->RequestBuffer().back().reason, c.reason);
    EXPECT_EQ(Server().Requests().size(), c.asked);
  }
}

// The user and password of an address go with a redirect to the same host,
// port and scheme, and to no other server.
TEST_F(KxUrlTest, AnAddresssUserAndPasswordGoToItsOwnServerAlone) {
  Kx::Tools::TileServer other;
  ASSERT_TRUE(other.Start());
  other.SetRoute("/tile", ScriptedResponse::Ok("elsewhere"));
  Server().SetRoute("/moved/tile", ScriptedResponse::Ok("here"));
  const std::string withUser = "http://user:pa55@127.0.0.1:" + std::to_string(Server().Port());
  for (const std::string& location : {other.Url("/tile"), std::string("/moved/tile")}) {
    SCOPED_TRACE(location);
    ScriptedResponse redirect = ScriptedResponse::Status(301);
    redirect.headers = {{"Location", location}};
    Server().SetRoute("/tile", redirect);
    Server().ClearLog();
    EXPECT_EQ(Fetch(withUser + "/tile").code, KxUrl::OK);
  }
  const std::string basic = "Basic dXNlcjpwYTU1";  // user:pa55
  EXPECT_EQ(Server().Requests("/tile").at(0).Header("Authorization"), basic);
  EXPECT_EQ(Server().Requests("/moved/tile").at(0).Header("Authorization"), basic);
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_EQ(other.Requests().at(0).Header("Authorization"), "");
  other.Stop();
}

TEST_F(KxUrlTest, RangesAndCutBodies) {
  Server().SetRoute("/bytes", ScriptedResponse::Ok("0123456789"));
  const Fetched range = Fetch(Url("/bytes"), -1, "0-3");
  EXPECT_EQ(range.code, KxUrl::OK);
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.body, "0123");
  EXPECT_EQ(Server().Requests("/bytes").at(0).Header("Range"), "bytes=0-3");
  EXPECT_EQ(Fetch(Url("/bytes"), -1, "6-").body, "6789");

  ScriptedResponse cut = ScriptedResponse::Ok(std::string(20000, 'c'));
  cut.closeAfterBytes = 10000;
  Server().SetRoute("/cut", cut);
  const Fetched partial = Fetch(Url("/cut"));
  EXPECT_EQ(partial.code, KxUrl::PartialFile);
  EXPECT_EQ(partial.body, std::string(10000, 'c'));
}

TEST_F(KxUrlTest, ConditionalGets) {
  const long modified = 1700000000;
  ScriptedResponse tile = ScriptedResponse::Ok("tile");
  tile.lastModified = modified;
  Server().SetRoute("/tile", tile);

  // The server answers the condition itself.
  Fetched unchanged = Fetch(Url("/tile"), modified);
  EXPECT_EQ(unchanged.code, KxUrl::OK);
  EXPECT_EQ(unchanged.status, 304);
  EXPECT_EQ(unchanged.body, "");
  EXPECT_EQ(Server().Requests("/tile").at(0).Header("If-Modified-Since"), "Tue, 14 Nov 2023 22:13:20 GMT");

  const Fetched changed = Fetch(Url("/tile"), modified - 60);
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, "tile");

  const Fetched unconditional = Fetch(Url("/tile"), -1);
  EXPECT_EQ(unconditional.status, 200);
  EXPECT_FALSE(Server().Requests("/tile").at(2).HasHeader("If-Modified-Since"));

  // A server that ignores the condition: libcurl finds it unmet from the
  // Last-Modified line, drops the body, and the status reads 304.
  tile.answerConditions = false;
  Server().SetRoute("/tile", tile);
  unchanged = Fetch(Url("/tile"), modified + 60);
  EXPECT_EQ(unchanged.code, KxUrl::OK);
  EXPECT_EQ(unchanged.status, 304);
  EXPECT_EQ(unchanged.body, "");
}

TEST(KxUrlErrorCode, WritesItsText) {
  const std::pair<int, const char*> texts[] = {
      {0, "OK"},          {1, "Unsupported"},      {2, "Failed"},
      {3, "Canceled"},    {4, "Couldn't Connect"}, {5, "HTTP Error"},
      {6, "Unspecified"}, {7, "PARTIAL_FILE"},     {8, "*** INVALID KxUrl::ErrorCode ***"},
      {9, "*** INVALID KxUrl::ErrorCode ***"},     {-1, "*** INVALID KxUrl::ErrorCode ***"},
  };
  for (const auto& [value, text] : texts) EXPECT_EQ(Text(static_cast<KxUrl::ErrorCode>(value)), text) << value;
}

TEST_F(KxUrlTest, NothingListeningIsCouldntConnect) {
  Kx::Tools::TileServer closed;
  ASSERT_TRUE(closed.Start());
  const std::string url = closed.Url("/tile");
  closed.Stop();
  EXPECT_EQ(Fetch(url).code, KxUrl::CouldntConnect);
  EXPECT_EQ(Fetch("http://tiles.example.invalid/tile").code, KxUrl::CouldntConnect);
}

TEST_F(KxUrlTest, OnlyHttpAndHttpsAreSpoken) {
  Kx::Test::TempDir folder;
  const std::string file = folder.WriteFile("secret.txt", "local secret");
  for (const std::string url : {"file://" + file, "dict://127.0.0.1:" + std::to_string(Server().Port()) + "/d",
                                "ftp://127.0.0.1:" + std::to_string(Server().Port()) + "/f"}) {
    KxUrl handle;
    const Fetched fetched = Fetch(handle, url);
    EXPECT_EQ(fetched.code, KxUrl::Unspecified) << url;
    EXPECT_EQ(fetched.body, "") << url;
    EXPECT_TRUE(fetched.headers.empty()) << url;
    EXPECT_EQ(handle.LastFailure().reason, "scheme not allowed") << url;
  }
  EXPECT_TRUE(Server().Requests().empty());
}

TEST_F(KxUrlTest, BodiesAboveTheCapEndTheTransfer) {
  ScriptedResponse huge;
  huge.generatedBytes = 65u << 20;
  Server().SetRoute("/huge", huge);
  const Fetched fetched = Fetch(Url("/huge"));
  EXPECT_EQ(fetched.code, KxUrl::Unspecified);
  EXPECT_LE(fetched.body.size(), Kx::Url::DefaultUrl::kMaxBodyBytes);

  // The cap counts this transfer's bytes, not what the caller's vector held.
  ScriptedResponse large;
  large.generatedBytes = 3u << 20;
  Server().SetRoute("/large", large);
  KxUrl handle;
  std::vector<char> body(Kx::Url::DefaultUrl::kMaxBodyBytes - 1, 'x');
  std::vector<std::string> headers;
  EXPECT_EQ(handle.Get(Url("/large"), body, headers), KxUrl::OK);
  EXPECT_EQ(body.size(), Kx::Url::DefaultUrl::kMaxBodyBytes - 1 + (3u << 20));
}

TEST_F(KxUrlTest, OneHandleReusesItsConnection) {
  Server().SetRoute("/tile", ScriptedResponse::Ok("tile"));
  KxUrl handle;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Fetch(handle, Url("/tile")).body, "tile");
  std::set<int> ports;
  for (const auto& request : Server().Requests()) ports.insert(request.clientPort);
  EXPECT_EQ(Server().Count("/tile"), 10u);
  EXPECT_EQ(ports.size(), 1u);
}

// A reply whose first line is no status line, followed by a folded line, on
// a handle that has had an answer: a reset libcurl handle still pointed at
// that answer's last header line, freed, and unfolded the line into it
// (seen under AddressSanitizer). The broken reply fails; the handle goes on.
TEST_F(KxUrlTest, AFoldedLineAfterABrokenStatusLineFailsWithoutTouchingTheLastAnswer) {
  Kx::Tools::RawResponseServer& raw = RawServer();
  ASSERT_NE(raw.Port(), 0);
  const std::string tile = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nCache-Control: max-age=60\r\n\r\ntile";
  KxUrl handle;
  raw.SetResponse(tile);
  EXPECT_EQ(Fetch(handle, raw.Url("/tile")).body, "tile");
  raw.SetResponse(std::string("HTTP/@\n\t:\n"));
  EXPECT_NE(Fetch(handle, raw.Url("/tile")).code, KxUrl::OK);
  raw.SetResponse(tile);
  EXPECT_EQ(Fetch(handle, raw.Url("/tile")).body, "tile");
}

TEST_F(KxUrlTest, EffectiveUrlIsTheLastOneUsed) {
  Server().SetRoute("/tile", ScriptedResponse::Ok("tile"));
  KxUrl handle;
  EXPECT_EQ(handle.EffectiveURL(), "");
  Fetch(handle, Url("/tile?x=1"));
  EXPECT_EQ(handle.EffectiveURL(), Url("/tile?x=1"));
}

TEST_F(KxUrlTest, CancelEndsATrickledBody) {
  ScriptedResponse slow = ScriptedResponse::Ok(std::string(100000, 's'));
  slow.trickleBytes = 10;
  slow.trickleInterval = std::chrono::milliseconds(20);
  Server().SetRoute("/slow", slow);

  KxUrl handle;
  auto transfer = std::async(std::launch::async, [&] {
    const Fetched fetched = Fetch(handle, Url("/slow"));
    return std::make_pair(fetched.code, std::chrono::steady_clock::now());
  });
  ASSERT_TRUE(Server().WaitForRequests("/slow", 1));
  const auto cancelled = std::chrono::steady_clock::now();
  handle.Cancel();
  const auto [code, ended] = transfer.get();
  EXPECT_EQ(code, KxUrl::Canceled);
  EXPECT_LT(ended - cancelled, std::chrono::seconds(2));
}

// A cancel that comes before its transfer starts is not lost: the transfer
// ends at once without reaching the server, and so does every later one
// until the handle's owner clears the cancel.
TEST_F(KxUrlTest, ACancelStaysUntilClearedAndKeepsTransfersFromTheServer) {
  Server().SetRoute("/tile", ScriptedResponse::Ok("tile"));
  KxUrl handle;
  handle.Cancel();
  for (int i = 0; i < 2; ++i) {
    const Fetched fetched = Fetch(handle, Url("/tile"));
    EXPECT_EQ(fetched.code, KxUrl::Canceled);
    EXPECT_EQ(handle.LastFailure().reason, "canceled");
  }
  EXPECT_EQ(Server().Count("/tile"), 0u);
  handle.ClearCancel();
  const Fetched fetched = Fetch(handle, Url("/tile"));
  EXPECT_EQ(fetched.code, KxUrl::OK);
  EXPECT_EQ(fetched.body, "tile");
  EXPECT_EQ(handle.LastFailure().reason, "");
}

// Each failure says why in a few stable words, kept in its transfer's record
// too, with the HTTP library's own text beside them; an answer, even an
// error status, needs no words.
TEST_F(KxUrlTest, EachFailureSaysWhy) {
  ASSERT_NE(RawServer().Port(), 0);
  // Bytes of another protocol, where an HTTP answer should be.
  RawServer().SetResponse(std::string("220 ready\r\n"));
  Kx::Tools::TileServer closed;
  ASSERT_TRUE(closed.Start());
  const std::string refused = closed.Url("/tile");
  closed.Stop();
  ScriptedResponse cut = ScriptedResponse::Ok(std::string(20000, 'c'));
  cut.closeAfterBytes = 10000;
  Server().SetRoute("/cut", cut);
  ScriptedResponse huge;
  huge.generatedBytes = 65u << 20;
  Server().SetRoute("/huge", huge);
  Server().SetRoute("/missing", ScriptedResponse::Status(404));
  Server().SetRoute("/tile", ScriptedResponse::Ok("tile"));
  struct Case {
    std::string url;
    std::string reason;
  };
  const Case cases[] = {
      {refused, "connection refused"},
      {"http://tiles.example.invalid/tile", "host not found"},
      {Url("/cut"), "answer cut short"},
      {Url("/huge"), "answer too large"},
      {RawServer().Url("/tile"), "not an HTTP answer"},
      {Url("/missing"), ""},
      {Url("/tile"), ""},
  };
  const auto statistics = KxUrlStatistics::GetInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    KxUrl handle;
    Fetch(handle, c.url);
    const KxUrl::Failure failure = handle.LastFailure();
    EXPECT_EQ(failure.reason, c.reason);
    EXPECT_EQ(failure.detail.empty(), c.reason.empty()) << failure.detail;
    EXPECT_EQ(statistics->RequestBuffer().back().reason, c.reason);
  }
}

}  // namespace
