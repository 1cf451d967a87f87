// The network-facing half of the traffic source: tile URLs, the resource
// requests it makes and what reaches the decoder.
#include "GenericProxy/Decoders/KxTrafficProtoBufProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/Decoders/IKxTrafficProtoBufData.h"
#include "RenderEngine/Proxy/IKxMapResourceData.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "map.traffic.pb.h"
#include "support/LogCapture.h"
#include "support/ManualResourceProxy.h"
#include "support/MapMessageWriter.h"
#include "support/NetworkTestRequest.h"

namespace {

using com::koramex::proto::map::TrafficResponse;
using Kx::math::QuadCoord;
namespace W = Kx::Test::MapMessageWriter;

// Column 3, row 4 from the north of level 12.
const KxMapTileId kTile(QuadCoord(3u, (1u << 12) - 5u, 12u), 256);

// The decoder's side: records the messages and results it is handed.
class TrafficRequest : public IKxTrafficProtoBufData {
 public:
  // Without a version SetVersion is not called at all, so a request with no version stays distinct
  // from one whose version is an empty string.
  explicit TrafficRequest(std::optional<std::string> version = std::nullopt) {
    if (version) SetVersion(*version);
  }
  const KxMapTileId& GetTileId() const override { return kTile; }
  void SetTrafficData(const std::shared_ptr<TrafficResponse>& response) override { responses.push_back(response); }
  void SetRequestResult(eKxMapRequestResult result) override { results.push_back(result); }

  // The two lists are separate, so a test sees how many messages and results came, but not how the
  // two were interleaved. They have no lock because these tests complete the downloads themselves,
  // on the thread that reads the lists.
  std::vector<std::shared_ptr<TrafficResponse>> responses;
  std::vector<eKxMapRequestResult> results;
};

// Keeps requests until the test completes them, and records prefetches.
class ResourceSource : public Kx::Test::ManualResourceProxy {
 public:
  bool PrefetchSupported(const std::string& cacheName) const override { return cacheName == "cache.db"; }
  void RequestResourcePrefetch(const std::string& url, const std::string& cacheName, unsigned int priority) override {
    // URL, cache name and priority go into one string, so that one comparison can cover a whole
    // prefetch.
    prefetched.push_back(url + " " + cacheName + " " + std::to_string(priority));
  }
  std::vector<std::string> prefetched;
};

// Runs BuildUrl over a table of base, post parameter and dataset. The tile's row 4091 is counted
// from the south, so y comes out as 4096 - 1 - 4091 = 4.
TEST(KxTrafficProtoBufProxy, TileUrls) {
  struct Case {
    const char* base;
    const char* post;
    std::optional<std::string> dataset;
    // An empty string is how BuildUrl says that there is no usable service.
    const char* url;
  };
  // In the third case "old" becomes "D7" and the tile's parameters follow the "&" already there,
  // giving "dataset=D7&x=3&y=4&z=12". A dataset only fills a "dataset=" that the base or the post
  // parameter already has: with neither, "D7" is dropped and no parameter is added. Separators are
  // put in where they are missing, so "flow" gains a "?" and "?a=1" gains an "&", and the scheme
  // comes out in lower case.
  const Case cases[] = {
      {"http://t.test/flow?", "", std::nullopt, "http://t.test/flow?x=3&y=4&z=12"},
      {"http://t.test/flow?key=k&", "", std::nullopt, "http://t.test/flow?key=k&x=3&y=4&z=12"},
      // The text after "dataset=" is replaced up to the next "&".
      {"http://t.test/flow?dataset=old&", "", "D7", "http://t.test/flow?dataset=D7&x=3&y=4&z=12"},
      {"http://t.test/flow?", "p=1&dataset=old", "D7", "http://t.test/flow?x=3&y=4&z=12&p=1&dataset=D7"},
      {"http://t.test/flow?", "", "D7", "http://t.test/flow?x=3&y=4&z=12"},
      // The tile's parameters join the base's query, and the post parameter
      // joins them.
      {"http://t.test/flow?", "p=1", std::nullopt, "http://t.test/flow?x=3&y=4&z=12&p=1"},
      {"http://t.test/flow", "p=1", std::nullopt, "http://t.test/flow?x=3&y=4&z=12&p=1"},
      {"HTTP://t.test/flow/?a=1", "", std::nullopt, "http://t.test/flow/?a=1&x=3&y=4&z=12"},
      // A base that cannot be read is no service.
      {"http://t.test:1 /flow?", "", std::nullopt, ""},
      // A downloaded version brings no query syntax of its own.
      {"http://t.test/flow?dataset=old&", "", "x&y=1", "http://t.test/flow?dataset=x%26y%3D1&x=3&y=4&z=12"},
      {"http://t.test/flow?dataset=&", "", "a b/é", "http://t.test/flow?dataset=a%20b%2F%C3%A9&x=3&y=4&z=12"},
      {"", "p=1", "D7", ""},
  };
  // BuildUrl works without a resource proxy, so null will do here. The same proxy serves the whole
  // table, which is why both setters run for each case: a post parameter left from the case before
  // would end up in the next URL.
  const auto proxy = KxTrafficProtoBufProxy::Create(nullptr);
  for (const Case& c : cases) {
    proxy->SetBaseURL(c.base);
    proxy->SetPostParameter(c.post);
    EXPECT_EQ(proxy->BuildUrl(kTile, c.dataset), c.url) << c.base << " + " << c.post;
  }
}

// Follows one tile from request to parsed message. The request's own version "v9" takes the place
// of "none" in the base, which shows that the version is read from the request and not set on the
// proxy.
TEST(KxTrafficProtoBufProxy, ARequestBecomesATrafficDownloadCarryingTheVectorVersion) {
  const auto resources = std::make_shared<ResourceSource>();
  const auto proxy = KxTrafficProtoBufProxy::Create(resources);
  proxy->SetBaseURL("http://t.test/flow?dataset=none&");
  const auto request = std::make_shared<TrafficRequest>("v9");
  proxy->RequestTile(request);
  ASSERT_EQ(resources->Names(), std::vector<std::string>{"http://t.test/flow?dataset=v9&x=3&y=4&z=12"});
  EXPECT_EQ(resources->Priorities(), std::vector<unsigned>{10});
  // From here the test plays the resource chain: it holds the download and decides when bytes and
  // result arrive.
  const std::shared_ptr<IKxMapResourceData> download = resources->Take();
  EXPECT_EQ(download->GetRequestSource(), "traffic");
  EXPECT_EQ(download->GetCacheName(), IKxMapResourceData::DefaultCacheName());

  // The message goes over first, then the result.
  TrafficResponse response;
  *response.add_traffic_flow() = W::MakeTrafficFlow("T1", 5.0, 3, 20.0);
  // Bytes go in before the result, as a resource chain would deliver them. The checks follow
  // without any wait, so parsing and both calls on the request have to be done by the time
  // SetRequestResult returns.
  download->SetResource(Kx::Test::ResourceOf(W::Serialize(response)));
  download->SetRequestResult(eKxMapRequestResult_Complete);
  // An ASSERT, because the lines below index into the list and would read past its end if no
  // message had come.
  ASSERT_EQ(request->responses.size(), 1u);
  ASSERT_EQ(request->responses[0]->traffic_flow_size(), 1);
  EXPECT_EQ(request->responses[0]->traffic_flow(0).traffic_id(), "T1");
  EXPECT_DOUBLE_EQ(request->responses[0]->traffic_flow(0).free_flow_speed_in_mps(), 20.0);
  EXPECT_EQ(request->results, std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete});
  // The counterpart of the refusal test below: a tile that parses must stay acceptable to a cache.
  EXPECT_FALSE(download->ResourceRefused());
}

// A tile cut short inside a flow, or a sign-in page answered with 200, is
// no traffic tile: the decoder gets Fail and no message, and the download is
// refused so that no cache keeps it.
TEST(KxTrafficProtoBufProxy, BytesThatAreNoTrafficTileFail) {
  const auto resources = std::make_shared<ResourceSource>();
  const auto proxy = KxTrafficProtoBufProxy::Create(resources);
  proxy->SetBaseURL("http://t.test/flow?");
  TrafficResponse response;
  *response.add_traffic_flow() = W::MakeTrafficFlow("T1", 5.0, 3, 20.0);
  // The first input starts with a complete, valid flow, so it also shows that the part read before
  // the cut is not handed over. The page is wrapped in std::string because both elements need the
  // same type for the list's type to be deduced.
  for (const std::string& bytes :
       {W::Serialize(response) + "\x12\x30", std::string("<html><body>Sign in to continue</body></html>")}) {
    // A new request for each input, so that the lists start empty and the counts below belong to
    // this input alone.
    const auto request = std::make_shared<TrafficRequest>();
    proxy->RequestTile(request);
    const std::shared_ptr<IKxMapResourceData> download = resources->Take();
    download->SetResource(Kx::Test::ResourceOf(bytes));
    // The download itself reports Complete, yet the request must see Fail: the outcome of parsing
    // overrides the outcome of the transfer.
    download->SetRequestResult(eKxMapRequestResult_Complete);
    EXPECT_TRUE(request->responses.empty());
    EXPECT_EQ(request->results, std::vector<eKxMapRequestResult>{eKxMapRequestResult_Fail});
    EXPECT_TRUE(download->ResourceRefused());
  }
}

// Protobuf's ordinary parse calls report failure when a required field is missing. The proxy has
// to tolerate that, or one incomplete incident would cost the tile its flows and its other
// incidents.
TEST(KxTrafficProtoBufProxy, AMessageLackingARequiredFieldIsHandedOverAllTheSame) {
  const auto resources = std::make_shared<ResourceSource>();
  const auto proxy = KxTrafficProtoBufProxy::Create(resources);
  proxy->SetBaseURL("http://t.test/flow?");
  const auto request = std::make_shared<TrafficRequest>();
  proxy->RequestTile(request);
  // The location's longitude is required.
  TrafficResponse response;
  *response.add_traffic_flow() = W::MakeTrafficFlow("T1", 5.0, 3, 20.0);
  response.add_traffic_incident()->mutable_incident_location()->set_lat(47.5);
  // Guards the premise of the test: if longitude stopped being required, the message would be
  // complete and the checks below would prove nothing.
  ASSERT_FALSE(response.IsInitialized());
  const std::shared_ptr<IKxMapResourceData> download = resources->Take();
  // The ordinary serialize calls expect the required fields to be set; the partial form writes the
  // message out as it stands.
  download->SetResource(Kx::Test::ResourceOf(response.SerializePartialAsString()));
  download->SetRequestResult(eKxMapRequestResult_Complete);
  ASSERT_EQ(request->responses.size(), 1u);
  EXPECT_EQ(request->responses[0]->traffic_flow_size(), 1);
  ASSERT_EQ(request->responses[0]->traffic_incident_size(), 1);
  // The latitude must survive, which shows that the incomplete incident is passed on with what it
  // has and is not emptied.
  EXPECT_DOUBLE_EQ(request->responses[0]->traffic_incident(0).incident_location().lat(), 47.5);
  EXPECT_EQ(request->results, std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete});
}

// A result other than Complete reaches the request unchanged, so the decoder can still tell a
// missing tile from a failed transfer.
TEST(KxTrafficProtoBufProxy, FailedDownloadsPassWithoutAMessage) {
  const auto resources = std::make_shared<ResourceSource>();
  const auto proxy = KxTrafficProtoBufProxy::Create(resources);
  proxy->SetBaseURL("http://t.test/flow?");
  for (const eKxMapRequestResult result : {eKxMapRequestResult_Fail, eKxMapRequestResult_NotFound}) {
    const auto request = std::make_shared<TrafficRequest>();
    proxy->RequestTile(request);
    // No SetResource call comes before the result, so there are no bytes to parse.
    resources->Take()->SetRequestResult(result);
    EXPECT_TRUE(request->responses.empty());
    EXPECT_EQ(request->results, std::vector<eKxMapRequestResult>{result});
  }
}

// Without a traffic service traffic is off: no download and no prefetch is
// made, each tile's traffic is loaded with nothing in it, and one Info line
// says so, until a service is set.
TEST(KxTrafficProtoBufProxy, WithoutABaseUrlTrafficIsOffAndNothingIsRequested) {
  const auto resources = std::make_shared<ResourceSource>();
  const auto proxy = KxTrafficProtoBufProxy::Create(resources);
  Kx::Test::TopicLevelScope info("traffic", Kx::Foundation::LogLevel_Info);
  // The warning's topic is set as well, so that the check for its absence further down means
  // something: with warnings filtered out it would pass whatever the proxy did.
  Kx::Test::TopicLevelScope warnings("KxMapResourceData", Kx::Foundation::LogLevel_Warning);
  Kx::Test::LogCapture log;
  // Three tiles rather than one, to show that the line is logged when traffic is found to be off
  // and not once for each tile.
  for (int i = 0; i < 3; ++i) {
    const auto request = std::make_shared<TrafficRequest>("v1");
    proxy->RequestTile(request);
    // Complete is already there when RequestTile returns, though no download exists. A request
    // left without a result here would keep its tile waiting.
    EXPECT_EQ(request->results, std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete});
    EXPECT_TRUE(request->responses.empty());
  }
  proxy->RequestTilePrefetch(kTile);
  EXPECT_TRUE(resources->Names().empty());
  EXPECT_TRUE(resources->prefetched.empty());
  EXPECT_EQ(log.Count("Traffic is off: no traffic service URL is set"), 1u);
  EXPECT_FALSE(log.Contains("Resource requested with no name!"));

  // Setting a service both lets requests through and arms the log line again. The capture keeps
  // counting, so the 2 expected at the end is one line from the loop and one from after the
  // service is cleared.
  proxy->SetBaseURL("http://t.test/flow?");
  proxy->RequestTile(std::make_shared<TrafficRequest>());
  EXPECT_EQ(resources->Names(), std::vector<std::string>{"http://t.test/flow?x=3&y=4&z=12"});
  proxy->SetBaseURL("");
  proxy->RequestTile(std::make_shared<TrafficRequest>());
  EXPECT_EQ(log.Count("Traffic is off: no traffic service URL is set"), 2u) << "said again once it is off again";
}

// The proxy has to remember which download belongs to which request, and forget it once it is
// cancelled or finished.
TEST(KxTrafficProtoBufProxy, CancellingReachesOnlyADownloadStillPending) {
  const auto resources = std::make_shared<ResourceSource>();
  const auto proxy = KxTrafficProtoBufProxy::Create(resources);
  proxy->SetBaseURL("http://t.test/flow?");
  const auto pending = std::make_shared<TrafficRequest>();
  proxy->RequestTile(pending);
  proxy->CancelRequest(pending);
  // The first call already removed the download, so this one must not reach the resource proxy;
  // the count stays at 1.
  proxy->CancelRequest(pending);
  EXPECT_EQ(resources->Cancelled().size(), 1u);
  EXPECT_FALSE(resources->Take()) << "withdrawn";

  // Once the resource chain let its download go, nothing is left to cancel.
  const auto finished = std::make_shared<TrafficRequest>();
  proxy->RequestTile(finished);
  // The download is held only by this statement's temporary, so the test's reference to it ends
  // with the line.
  resources->Take()->SetRequestResult(eKxMapRequestResult_Fail);
  proxy->CancelRequest(finished);
  // A request that was never made has no download to look up and must be ignored too.
  proxy->CancelRequest(std::make_shared<TrafficRequest>());
  EXPECT_EQ(resources->Cancelled().size(), 1u);
}

// With no resource proxy the request gets no result at all, unlike a missing service URL, which
// completes it with no traffic. Each call must still return without touching the null pointer.
TEST(KxTrafficProtoBufProxy, WithoutAResourceProxyNothingHappens) {
  const auto proxy = KxTrafficProtoBufProxy::Create(nullptr);
  proxy->SetBaseURL("http://t.test/flow?");
  const auto request = std::make_shared<TrafficRequest>();
  EXPECT_FALSE(proxy->PrefetchSupported());
  proxy->RequestTilePrefetch(kTile);
  proxy->RequestTile(request);
  proxy->CancelRequest(request);
  proxy->RequestTile(nullptr);
  EXPECT_TRUE(request->results.empty());
}

// The host sets the service on its own thread while the build thread makes
// URLs; the thread-sanitized build checks that nobody races on the strings.
TEST(KxTrafficProtoBufProxy, SettingTheServiceWhileUrlsAreBuilt) {
  const auto proxy = KxTrafficProtoBufProxy::Create(nullptr);
  // A base is set before the thread starts, since a URL built earlier would be empty and fail the
  // check in the loop.
  proxy->SetBaseURL("http://a.test/t?");
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int i = 0; i < 2000; ++i) {
      // The bases differ in host, length and query, so a URL mixed from both would match neither
      // expected beginning.
      proxy->SetBaseURL(i % 2 ? "http://a.test/t?" : "http://b.test/longer/path?dataset=x&");
      proxy->SetPostParameter(i % 2 ? "" : "key=" + std::to_string(i));
    }
    done = true;
  });
  int built = 0;
  // At least 100 URLs are built even when the host thread finishes first.
  while (!done || built < 100) {
    const std::string url = proxy->BuildUrl(kTile, std::string("v1"));
    // A position of 0 from rfind means that the URL starts with that text. The end is left open
    // because base and post parameter are set in two calls, so a URL may pair a new base with the
    // previous "key=" value.
    ASSERT_TRUE(url.rfind("http://a.test/t?x=3&y=4&z=12", 0) == 0 ||
                url.rfind("http://b.test/longer/path?dataset=v1&x=3&y=4&z=12", 0) == 0)
        << url;
    ++built;
  }
  // Joined before the proxy and the flag go out of scope, as the thread uses both by reference.
  host.join();
}

}  // namespace
