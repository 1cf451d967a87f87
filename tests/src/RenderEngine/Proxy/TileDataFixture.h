#pragma once
// What a tile data request needs, as the tile builder gives it: a tile of
// the built-in view document, the real render-package queue and a glyph
// server over the pattern glyph source; requests are written and completed
// on a worker thread, as a data source does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "support/PatternGlyphProxy.h"
#include "support/TestTiles.h"

namespace Kx {
namespace Test {

// Base is ::testing::Test, or a GL fixture where packages are delivered to
// a device.
template <typename Base>
class BasicTileDataFixture : public Base {
 protected:
  using Packages = std::vector<std::shared_ptr<KxMapRenderPackage> >;
  using RenderPackageQueue = KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage> >;

  void SetUp() override {
    Base::SetUp();
    if (::testing::Test::HasFatalFailure()) return;
    m_tile = m_tiles.Make(math::QuadCoord(37u, 21u, 6u));
    m_glyphServer = std::make_shared<KxMapGlyphServer>(
        std::make_shared<PatternGlyphProxy>(), nullptr, std::make_shared<KxMapConf>(configs_default_engine_json));
  }

  static void OnWorker(const std::function<void()>& body) {
    std::thread worker(body);
    worker.join();
  }

  // What was queued so far, in queue order.
  Packages Drain() {
    Packages packages;
    while (std::optional<std::shared_ptr<KxMapRenderPackage> > package = m_queue->pop()) packages.push_back(*package);
    return packages;
  }

  // The first package of type B, or empty.
  template <typename B>
  static std::shared_ptr<B> Find(const Packages& packages) {
    for (const auto& package : packages)
      if (auto found = std::dynamic_pointer_cast<B>(package)) return found;
    return nullptr;
  }

  TestTiles m_tiles;
  std::shared_ptr<KxMapTile> m_tile;
  std::weak_ptr<Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<RenderPackageQueue> m_queue = std::make_shared<RenderPackageQueue>();
  std::shared_ptr<KxMapGlyphServer> m_glyphServer;
};

class TileDataFixture : public BasicTileDataFixture< ::testing::Test> {};

}  // namespace Test
}  // namespace Kx
