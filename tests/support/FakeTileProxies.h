#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "RenderEngine/Proxy/IKxMapAnnotationProxy.h"
#include "RenderEngine/Proxy/IKxMapLandmarkProxy.h"
#include "RenderEngine/Proxy/IKxMapRasterTileProxy.h"
#include "RenderEngine/Proxy/IKxMapTrafficProxy.h"
#include "RenderEngine/Proxy/IKxMapVectorDataProxy.h"
#include "RenderEngine/Proxy/KxMapAnnotationData.h"
#include "RenderEngine/Proxy/KxMapLandmarkData.h"
#include "RenderEngine/Proxy/KxMapRasterTileData.h"
#include "RenderEngine/Proxy/KxMapTileRouteData.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "RenderEngine/Proxy/KxMapTrafficData.h"
#include "RenderEngine/Proxy/KxMapVectorData.h"
#include "support/RecordingProxyFactory.h"

namespace Kx {
namespace Test {

// What a fake data source was asked, and the requests it still runs: it
// keeps each request until the test completes it, on a worker thread of its
// own as a real source does, or cancels it. Requests are recorded weakly, so
// a completed or withdrawn request dies as it would in a real source.
template <typename Request>
class FakeRequests {
 public:
  // Completes every running request with `result` on a worker thread and
  // returns once all completed; they are released afterwards.
  void CompleteAll(eKxMapRequestResult result) {
    std::vector<std::shared_ptr<Request>> running;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      running.swap(m_running);
    }
    std::thread worker([&running, result] {
      for (const auto& request : running) request->SetRequestResult(result);
    });
    worker.join();
  }

  // A source that loses what it runs: every running request is let go of
  // without an answer.
  void LoseAll() {
    std::vector<std::shared_ptr<Request>> lost;
    std::lock_guard<std::mutex> lock(m_mutex);
    lost.swap(m_running);
  }

  // In arrival order.
  std::vector<std::weak_ptr<Request>> Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }
  std::vector<std::weak_ptr<Request>> Cancels() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancels;
  }
  std::vector<std::shared_ptr<Request>> Running() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
  }
  size_t RequestCount() const { return Requests().size(); }
  size_t CancelCount() const { return Cancels().size(); }

 protected:
  void Record(const std::shared_ptr<Request>& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
    m_running.push_back(request);
  }
  // A source withdraws a request it has not started.
  void Withdraw(const std::shared_ptr<Request>& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancels.push_back(request);
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
      if (*it == request) {
        m_running.erase(it);
        break;
      }
    }
  }

  mutable std::mutex m_mutex;

 private:
  std::vector<std::weak_ptr<Request>> m_requests;
  std::vector<std::weak_ptr<Request>> m_cancels;
  std::vector<std::shared_ptr<Request>> m_running;
};

class FakeVectorProxy : public IKxMapVectorDataProxy, public FakeRequests<KxMapVectorData> {
 public:
  bool PrefetchSupported() const override { return false; }
  void RequestTilePrefetch(const KxMapTileId&) override {}
  void RequestTile(const std::shared_ptr<KxMapVectorData>& request) override { Record(request); }
  void CancelRequest(const std::shared_ptr<KxMapVectorData>& request) override { Withdraw(request); }
  uint64_t AddressVersion() const override { return address; }

  // Moved on by the test, as a host's new service address does.
  std::atomic<uint64_t> address{0};
};

class FakeTrafficProxy : public IKxMapTrafficProxy, public FakeRequests<KxMapTrafficData> {
 public:
  bool PrefetchSupported() const override { return false; }
  void RequestTilePrefetch(const KxMapTileId&) override {}
  void RequestTile(const std::shared_ptr<KxMapTrafficData>& request) override { Record(request); }
  void CancelRequest(const std::shared_ptr<KxMapTrafficData>& request) override { Withdraw(request); }
  uint64_t AddressVersion() const override { return address; }

  // Moved on by the test, as a host's new service address does.
  std::atomic<uint64_t> address{0};
};

class FakeAnnotationProxy : public IKxMapAnnotationProxy, public FakeRequests<KxMapAnnotationData> {
 public:
  void RequestTile(const std::shared_ptr<KxMapAnnotationData>& request) override { Record(request); }
  void CancelRequest(const std::shared_ptr<KxMapAnnotationData>& request) override { Withdraw(request); }
};

class FakeLandmarkProxy : public IKxMapLandmarkProxy, public FakeRequests<KxMapLandmarkData> {
 public:
  void RequestTile(const std::shared_ptr<KxMapLandmarkData>& request) override { Record(request); }
  void CancelRequest(const std::shared_ptr<KxMapLandmarkData>& request) override { Withdraw(request); }
};

// Also records the level argument of each request.
class FakeRasterProxy : public IKxMapRasterTileProxy, public FakeRequests<KxMapRasterTileData> {
 public:
  void RequestTile(const std::shared_ptr<KxMapRasterTileData>& request, int level) override {
    Record(request);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_levels.push_back(level);
  }
  void CancelRequest(const std::shared_ptr<KxMapRasterTileData>& request) override { Withdraw(request); }
  bool SetTerrainGridResolution(IKxMapEngine::eTerrainGridResolution) override { return false; }

  std::vector<int> Levels() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_levels;
  }

 private:
  std::vector<int> m_levels;
};

// A tile route store whose tile requests wait like the other fakes' rather
// than completing at once.
class FakeTileRouteProxy : public KxMapTileRouteProxy, public FakeRequests<KxMapTileRouteData> {
 public:
  using KxMapTileRouteProxy::KxMapTileRouteProxy;
  void RequestTile(const std::shared_ptr<KxMapTileRouteData>& request) override { Record(request); }
  void CancelRequest(const std::shared_ptr<KxMapTileRouteData>& request) override { Withdraw(request); }
};

// One fake source of each tile data kind, handed out by a recording factory.
struct FakeTileProxies {
  FakeTileProxies();

  std::shared_ptr<FakeVectorProxy> vector = std::make_shared<FakeVectorProxy>();
  std::shared_ptr<FakeTrafficProxy> traffic = std::make_shared<FakeTrafficProxy>();
  std::shared_ptr<FakeAnnotationProxy> annotation = std::make_shared<FakeAnnotationProxy>();
  std::shared_ptr<FakeLandmarkProxy> landmark = std::make_shared<FakeLandmarkProxy>();
  std::shared_ptr<FakeRasterProxy> raster = std::make_shared<FakeRasterProxy>();
  std::shared_ptr<RecordingProxyFactory> factory = std::make_shared<RecordingProxyFactory>();
};

}  // namespace Test
}  // namespace Kx
