/*
 * Checks how a vector tile request becomes a URL, a resource request and then a parsed tile or a
 * failure. The plain tests build URLs or run without a service or a resource proxy, while the
 * fixture's tests go through a recording proxy to the real network proxy and a scripted server.
 * The outcome comes back through SetVectorData and SetRequestResult on a VectorRequest, which
 * locks its lists so that a test can wait for a result delivered on another thread. In the
 * fixture's tests a route has to be scripted before the tile is requested.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GenericProxy/Decoders/IKxVDProtoBufData.h"
#include "GenericProxy/Decoders/KxVectorProtoBufProxy.h"
#include "GenericProxy/Network/KxNetworkResourceProxy.h"
#include "RenderEngine/Proxy/IKxMapResourceData.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "map.vector.pb.h"
#include "support/MapMessageWriter.h"
#include "support/NetworkTestRequest.h"
#include "support/TileServerFixture.h"

using com::koramex::proto::map::VectorMapTile;
using Kx::math::QuadCoord;
using Kx::Tools::ScriptedResponse;
namespace W = Kx::Test::MapMessageWriter;

namespace {

// Level 3, X 2, Y 5 of a span of 8: row 2 counted from the north.
const KxMapTileId kTile(QuadCoord(2u, 5u, 3u), 256);
// Level, X and row below the base "/v". The two 2s are different things: the first is X, the
// second is the row, 8 - 1 - 5 = 2.
const char* const kTilePath = "/v/3/2/2";

// The engine's side: records the messages and results it is handed.
class VectorRequest : public IKxVDProtoBufData {
 public:
  explicit VectorRequest(const KxMapTileId& id = kTile) : m_id(id) {}

  const KxMapTileId& GetTileId() const override { return m_id; }
  void SetVectorData(const std::shared_ptr<VectorMapTile>& tile) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tiles.push_back(tile);
  }
  void SetRequestResult(eKxMapRequestResult result) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_results.push_back(result);
    // Only a result wakes the waiting test, not a message. As a tile is handed over before its
    // result, Tiles() is complete once Wait() returns.
    m_done.notify_all();
  }

  // The first result, waiting up to 10 s; Pending when none came.
  eKxMapRequestResult Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is checked before sleeping, so a result that came before the call is not
    // missed.
    m_done.wait_for(lock, std::chrono::seconds(10), [this] { return !m_results.empty(); });
    return m_results.empty() ? eKxMapRequestResult_Pending : m_results.front();
  }
  std::vector<std::shared_ptr<VectorMapTile>> Tiles() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy made under the lock, so the caller can go through it while more calls come
    // in.
    return m_tiles;
  }
  // Lets a test show that a request got exactly one result, or none, which Wait() alone cannot
  // tell.
  size_t Results() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_results.size();
  }

 private:
  const KxMapTileId m_id;
  mutable std::mutex m_mutex;
  std::condition_variable m_done;
  std::vector<std::shared_ptr<VectorMapTile>> m_tiles;
  std::vector<eKxMapRequestResult> m_results;
};

// Passes every call on to the network proxy and records what it saw.
class RecordingResourceProxy : public IKxMapResourceProxy {
 public:
  struct Requested {
    std::string name;
    std::string source;
    std::string cache;
    unsigned priority;
  };

  explicit RecordingResourceProxy(std::shared_ptr<KxNetworkResourceProxy> network) : m_network(std::move(network)) {}

  bool RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>& data) override {
    return m_network->RequestResourceSynchronously(data);
  }
  void RequestResource(const std::shared_ptr<IKxMapResourceData>& data, unsigned int priority) override {
    // Noted before the call is passed on, so the entry is there even if the download finishes at
    // once.
    m_requested.push_back({data->GetResourceName(), data->GetRequestSource(), data->GetCacheName(), priority});
    m_network->RequestResource(data, priority);
  }
  void CancelRequest(const std::shared_ptr<IKxMapResourceData>& data) override {
    // Counts the cancels that get this far, so a repeat that the vector proxy holds back does not
    // show up.
    ++m_cancels;
    m_network->CancelRequest(data);
  }
  bool PrefetchSupported(const std::string& cacheName) const override {
    return m_network->PrefetchSupported(cacheName);
  }
  void RequestResourcePrefetch(const std::string& url, const std::string& cacheName, unsigned int priority) override {
    // Recorded but not passed on: a prefetch test needs no server route and leaves no download
    // behind.
    m_prefetched.push_back({url, "", cacheName, priority});
  }
  void EnableHttpProxy(const std::string& host, int port, const std::string& user,
                       const std::string& password) override {}
  void DisableHttpProxy() override {}

  KxNetworkResourceProxy& Network() { return *m_network; }
  // Gives up this object's reference to the network proxy. The forwarding methods and Network()
  // use the pointer unchecked, so none of them may be called afterwards.
  void DropNetwork() { m_network.reset(); }

  std::vector<Requested> m_requested;
  std::vector<Requested> m_prefetched;
  int m_cancels = 0;

 private:
  std::shared_ptr<KxNetworkResourceProxy> m_network;
};

class KxVectorProtoBufProxyTest : public Kx::Test::TileServerTest {
 protected:
  void SetUp() override {
    // The base class goes first, since Url() below needs the server it sets up.
    TileServerTest::SetUp();
    m_proxy->SetBaseURL(Url("/v"));
  }

  std::shared_ptr<RecordingResourceProxy> m_resources =
      std::make_shared<RecordingResourceProxy>(KxNetworkResourceProxy::Create(4));
  // Has to stay below m_resources: members are initialized in the order they are declared, and
  // this initializer reads that one.
  std::shared_ptr<KxVectorProtoBufProxy> m_proxy = KxVectorProtoBufProxy::Create(m_resources);
};

TEST(KxVectorProtoBufProxy, TileUrls) {
  const auto proxy = KxVectorProtoBufProxy::Create(nullptr);
  EXPECT_EQ(proxy->BuildUrl(kTile), "") << "no service";
  proxy->SetBaseURL("http://tiles.test/vt");
  EXPECT_EQ(proxy->BuildUrl(kTile), "http://tiles.test/vt/3/2/2");
  // The post parameter goes in as written: the space and the second "?" are not escaped.
  proxy->SetPostParameter("key=a b&v=1?x");
  EXPECT_EQ(proxy->BuildUrl(kTile), "http://tiles.test/vt/3/2/2?key=a b&v=1?x");
  // Level 0 has a single tile, so X and row are both 0.
  EXPECT_EQ(proxy->BuildUrl(KxMapTileId(QuadCoord(0u, 0u, 0u), 256)), "http://tiles.test/vt/0/0/0?key=a b&v=1?x");
  // Clearing the parameter must take its "?" away too.
  proxy->SetPostParameter("");
  EXPECT_EQ(proxy->BuildUrl(kTile), "http://tiles.test/vt/3/2/2");
  // A base written with its last "/" (or more) is asked with one; its query
  // stays the query, which the post parameter joins.
  for (const char* base : {"http://tiles.test/vt/", "http://tiles.test/vt//"}) {
    proxy->SetBaseURL(base);
    EXPECT_EQ(proxy->BuildUrl(kTile), "http://tiles.test/vt/3/2/2") << base;
  }
  // Sets base and post parameter in one call. The tile's path goes in before the base's query, so
  // "/vt?x=1" becomes "/vt/3/2/2?x=1", and the parameter joins with "&" because a "?" is already
  // there.
  proxy->SetAddress("http://tiles.test/vt?x=1", "key=K");
  EXPECT_EQ(proxy->BuildUrl(kTile), "http://tiles.test/vt/3/2/2?x=1&key=K");
}

// A service that cannot be asked: the tile is not found at once, nothing is
// fetched or prefetched, until a service is set.
TEST(KxVectorProtoBufProxy, WithoutAServiceNothingIsAsked) {
  const auto resources = std::make_shared<RecordingResourceProxy>(KxNetworkResourceProxy::Create(1));
  const auto proxy = KxVectorProtoBufProxy::Create(resources);
  // One base is empty and the other has a port but no host; both must count as no service.
  for (const char* base : {"", "http://:1/vt"}) {
    proxy->SetBaseURL(base);
    const auto request = std::make_shared<VectorRequest>();
    proxy->RequestTile(request);
    proxy->RequestTilePrefetch(kTile);
    // Counted before Wait() is called, which shows that the result was delivered inside
    // RequestTile and not later.
    EXPECT_EQ(request->Results(), 1u) << base;
    EXPECT_EQ(request->Wait(), eKxMapRequestResult_NotFound) << base;
  }
  EXPECT_TRUE(resources->m_requested.empty());
  EXPECT_TRUE(resources->m_prefetched.empty());
}

// Here the request gets no result at all, whereas a missing service answers NotFound. Null
// requests and cancels must pass without effect as well.
TEST(KxVectorProtoBufProxy, WithoutAResourceProxyNothingHappens) {
  const auto proxy = KxVectorProtoBufProxy::Create(nullptr);
  const auto request = std::make_shared<VectorRequest>();
  EXPECT_FALSE(proxy->PrefetchSupported());
  proxy->RequestTilePrefetch(kTile);
  proxy->RequestTile(request);
  proxy->CancelRequest(request);
  proxy->RequestTile(nullptr);
  EXPECT_EQ(request->Results(), 0u);
}

TEST_F(KxVectorProtoBufProxyTest, AServedTileArrivesParsed) {
  VectorMapTile tile;
  *tile.add_rf() = W::MakeRoad(3, {{47.6, -122.3}, {47.61, -122.31}}, "Main Street");
  tile.set_dataversion("v7");
  Server().SetRoute(kTilePath, ScriptedResponse::Ok(W::Serialize(tile)));

  const auto request = std::make_shared<VectorRequest>();
  m_proxy->RequestTile(request);
  // Wait before reading anything: the tile is fetched from the server and arrives later.
  EXPECT_EQ(request->Wait(), eKxMapRequestResult_Complete);
  const auto tiles = request->Tiles();
  ASSERT_EQ(tiles.size(), 1u);
  ASSERT_EQ(tiles[0]->rf_size(), 1);
  EXPECT_EQ(tiles[0]->rf(0).roadname(), "Main Street");
  EXPECT_EQ(tiles[0]->dataversion(), "v7");

  ASSERT_EQ(m_resources->m_requested.size(), 1u);
  // The recorder sits between the two proxies, so this is the request exactly as the vector proxy
  // made it.
  EXPECT_EQ(m_resources->m_requested[0].name, Url(kTilePath));
  EXPECT_EQ(m_resources->m_requested[0].source, "vector");
  EXPECT_EQ(m_resources->m_requested[0].cache, IKxMapResourceData::DefaultCacheName());
  EXPECT_EQ(m_resources->m_requested[0].priority, 10u);
}

TEST_F(KxVectorProtoBufProxyTest, OutcomesReachTheRequesterAndBytesThatAreNoTileFail) {
  VectorMapTile road;
  *road.add_rf() = W::MakeRoad(3, {{47.6, -122.3}, {47.61, -122.31}}, "Kept");
  struct Case {
    const char* what;
    ScriptedResponse answer;
    eKxMapRequestResult result;
    int messages;  // handed over before the result
    int roads;
  };
  // A page answered with status 200, as a network's sign-in portal does: the status alone does not
  // show that it is no tile.
  ScriptedResponse portal = ScriptedResponse::Ok("<html><body>Sign in to continue</body></html>");
  portal.headers = {{"Content-Type", "text/html"}};
  // Zero bytes are a valid protobuf message with no fields set, so that case completes with a tile
  // of no roads. Junk after a good road fails the whole tile, and the road that was read is not
  // handed over.
  const Case cases[] = {
      {"zero bytes", ScriptedResponse::Ok(""), eKxMapRequestResult_Complete, 1, 0},
      {"a road", ScriptedResponse::Ok(W::Serialize(road)), eKxMapRequestResult_Complete, 1, 1},
      // Bytes that are no tile fail rather than draw a blank tile, and the
      // request is refused so that no cache keeps them.
      {"a road followed by junk", ScriptedResponse::Ok(W::Serialize(road) + "\xff\xff\xff"),
       eKxMapRequestResult_Fail, 0, 0},
      {"a sign-in page", portal, eKxMapRequestResult_Fail, 0, 0},
      {"503", ScriptedResponse::Status(503), eKxMapRequestResult_Fail, 0, 0},
      {"404", ScriptedResponse::Status(404), eKxMapRequestResult_NotFound, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case puts its answer on the same path, so the URL stays the same and just the response
    // differs.
    Server().SetRoute(kTilePath, c.answer);
    const auto request = std::make_shared<VectorRequest>();
    m_proxy->RequestTile(request);
    EXPECT_EQ(request->Wait(), c.result);
    EXPECT_EQ(request->Results(), 1u);
    const auto tiles = request->Tiles();
    // An ASSERT, as the next line reads the first tile.
    ASSERT_EQ(tiles.size(), static_cast<size_t>(c.messages));
    if (c.messages) EXPECT_EQ(tiles[0]->rf_size(), c.roads);
  }
}

TEST_F(KxVectorProtoBufProxyTest, CancellingTwiceCancelsOnceAndAfterCompletionNothing) {
  Server().SetRoute(kTilePath, ScriptedResponse::Ok(""));
  // Keeps the network proxy busy, so that the tile requested next is still waiting when it is
  // cancelled.
  const auto downloads = Kx::Test::OccupyPool(*m_resources, Server(), "vector");
  const auto cancelled = std::make_shared<VectorRequest>();
  m_proxy->RequestTile(cancelled);
  m_proxy->CancelRequest(cancelled);
  m_proxy->CancelRequest(cancelled);
  // Two cancels went in and one came through: the vector proxy forgets the download at the first.
  EXPECT_EQ(m_resources->m_cancels, 1);

  // Frees the network proxy again; the second request needs it to complete.
  Kx::Test::ReleasePool(m_resources->Network(), downloads);
  const auto completed = std::make_shared<VectorRequest>();
  m_proxy->RequestTile(completed);
  EXPECT_EQ(completed->Wait(), eKxMapRequestResult_Complete);
  m_proxy->CancelRequest(completed);
  m_proxy->CancelRequest(completed);

  // Everything still to run has run once the network proxy is gone.
  m_proxy.reset();
  // Dropping the network proxy comes before the final counts, so that a late callback or download
  // would show up in them.
  m_resources->DropNetwork();
  // A cancelled request hears nothing more, not even a failure.
  EXPECT_EQ(cancelled->Results(), 0u);
  EXPECT_EQ(completed->Results(), 1u);
  // One hit, from the completed request: the cancelled one never reached the server.
  EXPECT_EQ(Server().Count(kTilePath), 1u);
}

TEST_F(KxVectorProtoBufProxyTest, PrefetchGoesToTheDefaultCacheAtPriorityZero) {
  m_proxy->SetPostParameter("key=k");
  // The network proxy does not offer prefetching for this cache, yet the next call is still handed
  // on. RequestTilePrefetch does not ask first; that is left to the caller.
  EXPECT_FALSE(m_proxy->PrefetchSupported());
  m_proxy->RequestTilePrefetch(kTile);
  ASSERT_EQ(m_resources->m_prefetched.size(), 1u);
  // The same URL as for an ordinary request, post parameter included, so that a tile prefetched
  // under it can be found again.
  EXPECT_EQ(m_resources->m_prefetched[0].name, Url(kTilePath) + "?key=k");
  EXPECT_EQ(m_resources->m_prefetched[0].cache, IKxMapResourceData::DefaultCacheName());
  EXPECT_EQ(m_resources->m_prefetched[0].priority, 0u);
  EXPECT_TRUE(m_resources->m_requested.empty());
}

// The host sets the service while tiles are built and prefetched elsewhere;
// the thread-sanitized build checks that nobody races on the strings.
TEST(KxVectorProtoBufProxy, SettingTheServiceWhileUrlsAreBuilt) {
  const auto proxy = KxVectorProtoBufProxy::Create(nullptr);
  // Set before the thread starts, because BuildUrl returns an empty string until there is a
  // service, and that would fail the check below.
  proxy->SetBaseURL("http://a.test");
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int i = 0; i < 2000; ++i) {
      // The two bases differ in host and length, so a URL pieced together from both would match
      // neither beginning.
      proxy->SetBaseURL(i % 2 ? "http://a.test" : "http://b.test/longer/path");
      proxy->SetPostParameter(i % 2 ? "" : "key=" + std::to_string(i));
    }
    done = true;
  });
  int built = 0;
  // Keeps building while the host thread runs, and reaches at least 100 URLs if that thread ends
  // early.
  while (!done || built < 100) {
    const std::string url = proxy->BuildUrl(kTile);
    // Only the beginning is compared. Base and post parameter change in separate calls, so the
    // "key=" part can belong to either round.
    ASSERT_TRUE(url.rfind("http://a.test/3/2/2", 0) == 0 || url.rfind("http://b.test/longer/path/3/2/2", 0) == 0)
        << url;
    ++built;
  }
  host.join();
}

}  // namespace
