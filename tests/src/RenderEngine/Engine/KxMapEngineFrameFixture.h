#pragma once
// The engine-frame tests' fixture: an engine with one view whose render
// packages are fakes that record their deliveries, and readings of the
// view's tiles with answers held back until a test lets them land.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "support/ViewFixture.h"

// A package of a given vertex count that records its deliveries in a shared
// log and delivers only when told to.
class FakePackage : public KxMapRenderPackage {
 public:
  FakePackage(std::string name, uint32_t count, std::vector<std::string>& log, bool delivers = true)
      : m_name(std::move(name)), m_count(count), m_log(log), m_delivers(delivers) {}
  bool Deliver() override {
    m_log.push_back(m_name);
    return m_delivers;
  }
  uint32_t Count() override { return m_count; }
  void SetDelivers(bool delivers) { m_delivers = delivers; }

 private:
  std::string m_name;
  uint32_t m_count;
  std::vector<std::string>& m_log;
  bool m_delivers;
};

class KxMapEngineFrameTest : public Kx::Test::ViewFixture {
 protected:
  void Queue(const std::string& name, uint32_t count, bool delivers = true) {
    m_engine->GetRenderPackageQueue()->push(std::make_shared<FakePackage>(name, count, m_delivered, delivers));
  }

  std::vector<std::string> Delivered() {
    std::vector<std::string> delivered;
    delivered.swap(m_delivered);
    return delivered;
  }

  // Frames as a host runs them: the views update, draw (which uploads the
  // glyphs labels wait for), then the builder carries out their requests.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      m_engine->Update(1.0f / 30);
      m_engine->Render();
      m_engine->Build();
    }
  }

  std::vector<std::string> m_delivered;
};

using Names = std::vector<std::string>;

// The tiles of a view, with a reading of one state of each.
class ViewTiles {
 public:
  explicit ViewTiles(const KxMapCanvas& canvas) : m_tiles(canvas.TileCache()->Tiles()) {}
  size_t Count() const { return m_tiles.size(); }
  std::set<KxMapTile::eState> States(eTileDataType kind) const {
    std::set<KxMapTile::eState> seen;
    for (const auto& entry : m_tiles) seen.insert(entry.second->GetTileDataState(kind));
    return seen;
  }
  template <typename F>
  void Each(const F& f) const {
    for (const auto& entry : m_tiles) {
      SCOPED_TRACE(testing::Message() << entry.second->GetTileId());
      f(*entry.second);
    }
  }

 private:
  const KxMapTileCache::TileMap& m_tiles;
};

const std::set<KxMapTile::eState> kPending{KxMapTile::eState_Pending};
const std::set<KxMapTile::eState> kLoaded{KxMapTile::eState_Loaded};

// Completes the requests on a worker thread of their own, the first one held
// as it lands its answer until the test lets it go.
class HeldAnswer {
 public:
  // Runs `answer` on a worker thread of its own, held the first time `held`
  // lands an answer.
  HeldAnswer(KxMapTileDataRequest& held, std::function<void()> answer) : m_release(m_releasing.get_future().share()) {
    held.SetLandingHook([this] {
      if (m_landed.exchange(true)) return;
      m_reached.set_value();
      m_release.wait();
    });
    m_worker = std::thread(std::move(answer));
    // Bounded only so that a completion that never lands fails the test
    // rather than hanging it.
    m_held = m_reached.get_future().wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  }
  template <typename Request>
  HeldAnswer(const std::vector<std::shared_ptr<Request>>& requests, eKxMapRequestResult result)
      : HeldAnswer(*requests.front(), [requests, result] {
          for (const auto& request : requests) request->SetRequestResult(result);
        }) {}
  ~HeldAnswer() { Release(); }
  // The first request was held as it landed its answer.
  bool Held() const { return m_held; }
  void Release() {
    if (!m_worker.joinable()) return;
    m_releasing.set_value();
    m_worker.join();
  }

 private:
  std::promise<void> m_reached, m_releasing;
  std::shared_future<void> m_release;
  std::atomic<bool> m_landed{false};
  std::thread m_worker;
  bool m_held = false;
};
