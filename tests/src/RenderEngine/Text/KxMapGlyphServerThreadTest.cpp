// Glyph strings asked for from many threads while the rendering thread
// uploads: one glyph per identity, one glyph per cell, and coordinates
// published with the loaded flag.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/KxMapGlyphData.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "foundation/Topic.h"
#include "support/GlesDeviceFixture.h"
#include "support/HeldGate.h"
#include "support/PatternGlyphProxy.h"
#include "support/TimeLimit.h"

using Kx::math::Point2f;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 150;
constexpr unsigned kCells = 4;  // per row: 16 cells of 32 x 32 in a 128-texel atlas
constexpr unsigned kCodes = 40;

// Lets the asking threads start each round together, so that they race to
// create the same new glyphs.
class SpinBarrier {
 public:
  explicit SpinBarrier(int count) : m_count(count) {}
  void Wait() {
    const int generation = m_generation.load();
    if (m_waiting.fetch_add(1) + 1 == m_count) {
      m_waiting.store(0);
      m_generation.fetch_add(1);
      return;
    }
    while (m_generation.load() == generation) std::this_thread::yield();
  }

 private:
  const int m_count;
  std::atomic<int> m_waiting{0};
  std::atomic<int> m_generation{0};
};

class KxMapGlyphServerThreadTest : public Kx::Test::GlesDeviceFixture {};

// The last glyph seen for each code and each cell. A held glyph is never
// evicted, so while one is held another live glyph of its code or its cell
// means two glyphs share an identity or a cell.
class Registry {
 public:
  bool Claim(const std::shared_ptr<KxMapGlyph>& glyph) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Claim(m_byCode[glyph->GetCode()], glyph) &
           Claim(m_byCell[{glyph->GetColumn(), glyph->GetRow()}], glyph);
  }

 private:
  static bool Claim(std::weak_ptr<KxMapGlyph>& entry, const std::shared_ptr<KxMapGlyph>& glyph) {
    const std::shared_ptr<KxMapGlyph> seen = entry.lock();
    entry = glyph;
    return !seen || seen == glyph;
  }

  std::mutex m_mutex;
  std::map<unsigned, std::weak_ptr<KxMapGlyph>> m_byCode;
  std::map<std::pair<unsigned, unsigned>, std::weak_ptr<KxMapGlyph>> m_byCell;
};

// The coordinates a loaded glyph must show for its cell, as text vertices
// hold them: 256 of the 32768 steps of the atlas side a texel.
bool HasItsCellCoordinates(const KxMapGlyph& glyph) {
  const int x = 32 * int(glyph.GetColumn()), y = 32 * int(glyph.GetRow());
  const Point2f& ll = glyph.GetLowerLeftTexCoord();
  const Point2f& ur = glyph.GetUpperRightTexCoord();
  return texCoordToShort(ll[0]) == 256 * x && texCoordToShort(ll[1]) == 256 * y &&
         texCoordToShort(ur[0]) == 256 * (x + 31) && texCoordToShort(ur[1]) == 256 * (y + 31);
}

// A glyph source whose rendering of one code is held on its thread until
// the test lets it go: a worker in the middle of its work.
class HeldGlyphProxy : public Kx::Test::PatternGlyphProxy {
 public:
  explicit HeldGlyphProxy(unsigned int held) : m_held(held) {}
  void RequestGlyph(const std::shared_ptr<KxMapGlyphData>& request) override {
    if (request->GetCode() == m_held) gate.Hold();
    PatternGlyphProxy::RequestGlyph(request);
  }
  Kx::Test::HeldGate gate;

 private:
  const unsigned int m_held;
};

// A worker renders a glyph (held in the middle of it); the host's thread
// asks for a text of other glyphs meanwhile, and has them without waiting
// for the worker's rendering to end.
TEST_F(KxMapGlyphServerThreadTest, TheHostAsksForGlyphsWhileAWorkerRendersOne) {
  auto conf = std::make_shared<KxMapConf>(configs_default_engine_json);
  auto loader = std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<NullProxyFactory>(), conf);
  auto proxy = std::make_shared<HeldGlyphProxy>('W');
  KxMapGlyphServer server(proxy, loader, conf);
  std::thread worker([&] { server.GetGlyphString({'W', 'o', 'r', 'k'}, "Face", eKxMapFontStyle_Regular, 16, 2); });
  ASSERT_TRUE(proxy->gate.WaitUntilHolding());
  auto host = std::async(std::launch::async, [&] {
    return server.GetGlyphString({'1', '2'}, "Face", eKxMapFontStyle_Regular, 16, 2);
  });
  const bool hadThem = host.wait_for(Kx::Test::TimeLimit(std::chrono::seconds(10))) == std::future_status::ready;
  proxy->gate.LetGo();
  worker.join();
  EXPECT_TRUE(hadThem) << "the host waited for the worker's rendering";
  const KxMapGlyphString glyphs = host.get();
  ASSERT_TRUE(glyphs);
  EXPECT_EQ(2u, glyphs->size());
}

TEST_F(KxMapGlyphServerThreadTest, ConcurrentRequestsShareGlyphsAndNeverShareACell) {
  Kx::Foundation::Topic("KxMapGlyphBucket").SetLevel(Kx::Foundation::LogLevel_Disabled);
  Kx::Foundation::Topic("KxMapGlyphServer").SetLevel(Kx::Foundation::LogLevel_Disabled);
  auto conf = std::make_shared<KxMapConf>(configs_default_engine_json);
  conf->SetParam<double>("hardcodes.text.glyph_bucket_size", 128);
  conf->SetParam<double>("hardcodes.text.glyph_bucket_glyphs_per_row", kCells);
  auto loader = std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<NullProxyFactory>(), conf);
  KxMapGlyphServer server(std::make_shared<Kx::Test::PatternGlyphProxy>(), loader, conf);

  std::atomic<int> running{kThreads};
  std::atomic<int> badGlyphs{0};
  std::atomic<int> stringsHad{0};
  Registry registry;
  SpinBarrier barrier(kThreads);
  // Each thread's last string, read after the threads have ended.
  std::vector<KxMapGlyphString> held(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        barrier.Wait();
        // Half the threads ask for the round's text, half for one that
        // shares two of its letters.
        std::basic_string<unsigned int> text;
        for (int k = 0; k < 3; ++k) text.push_back('0' + (3 * round + k + t % 2) % kCodes);
        KxMapGlyphString glyphs = server.GetGlyphString(text, "Face", eKxMapFontStyle_Regular, 16, 2);
        if (!glyphs) continue;
        ++stringsHad;
        for (size_t k = 0; k < text.size(); ++k) {
          const KxMapGlyph& glyph = *(*glyphs)[k];
          const bool right = glyph.GetCode() == text[k] && glyph.GetFontSize() == 16 &&
                             (!glyph.IsLoaded() || HasItsCellCoordinates(glyph)) && registry.Claim((*glyphs)[k]);
          if (!right) ++badGlyphs;
        }
        held[t] = glyphs;
      }
      --running;
    });
  }
  // The rendering thread pumps until every asker is done.
  while (running.load() > 0) {
    loader->Pump();
    server.ProcessQueue();
    std::this_thread::yield();
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(badGlyphs.load(), 0);
  EXPECT_GT(stringsHad.load(), 0);
  // Everything still held loads with its own cell's coordinates.
  KxMapGlyphString last = std::make_shared<std::deque<std::shared_ptr<KxMapGlyph>>>();
  for (const auto& glyphs : held)
    if (glyphs) last->insert(last->end(), glyphs->begin(), glyphs->end());
  for (int frame = 0; frame < 1000 && !KxMapGlyphStringIsLoaded(last); ++frame) server.ProcessQueue();
  for (const auto& glyph : *last) {
    EXPECT_TRUE(glyph->IsLoaded()) << glyph->GetCode();
    EXPECT_TRUE(HasItsCellCoordinates(*glyph)) << glyph->GetCode();
  }
}

}  // namespace
