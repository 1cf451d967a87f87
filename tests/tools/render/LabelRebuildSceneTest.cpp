// The town standing still while its labels are built again and again, as an
// app reloads its annotations, merges a day or a night style, or recovers
// the glyph atlas every minute: the objects of the labels replaced leave the
// placement with the rebuild, so each settles in as many frames as the
// first and the placement holds no more objects than it did.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "TownScene.h"
#include "support/TimeLimit.h"

namespace {

struct Rebuild {
  const char* name;
  // The call of the i-th rebuild.
  std::function<bool(Kx::Tools::SceneHost&, int)> call;
};

bool MergeStyle(Kx::Tools::SceneHost& host, int i) {
  // Road-name signs lit for the night, then for the day again.
  const std::string document = std::string(R"({"billboard_labels": {"default": {"text_color": ")") +
                               (i % 2 ? "#ffffffff" : "#ffe08cff") + "\"}}}";
  return host.Engine().AddConfig(host.Conf(), std::vector<char>(document.begin(), document.end()));
}

TEST(LabelRebuildScene, EveryRebuildOfAStillMapSettlesAsQuicklyAsTheFirstAndHoldsNoMoreObjects) {
  const Rebuild rebuilds[] = {
      {"annotations reloaded",
       [](Kx::Tools::SceneHost& host, int) {
         return host.Engine().Notify(host.View(), IKxMapEngine::eEvent_ReloadAnnotations);
       }},
      {"style merged", MergeStyle},
      {"glyphs recovered",
       [](Kx::Tools::SceneHost& host, int) {
         return host.Engine().Notify(host.View(), IKxMapEngine::eEvent_RecoverGlyphs);
       }},
  };
  constexpr int kCalls = 12;
  for (const Rebuild& rebuild : rebuilds) {
    SCOPED_TRACE(rebuild.name);
    Kx::Tools::RenderOptions options = Kx::Test::TownOptions("");
    options.hostObjects = false;
    options.width = 480;
    options.height = 320;
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(Kx::Test::OpenTown(host, options));
    std::vector<unsigned> frames;
    std::vector<size_t> objects;
    for (int call = 0; call < kCalls; ++call) {
      ASSERT_TRUE(rebuild.call(host, call));
      unsigned settled = 0;
      ASSERT_TRUE(host.SettleUntil(std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(60)),
                                   settled))
          << "call " << call << ": " << host.Missing();
      frames.push_back(settled);
      objects.push_back(host.Canvas()->CullSystem()->SystemObjectMap().size());
    }
    const unsigned first = std::accumulate(frames.begin(), frames.begin() + 4, 0u);
    const unsigned last = std::accumulate(frames.end() - 4, frames.end(), 0u);
    std::string counts;
    for (size_t i = 0; i < frames.size(); ++i) {
      counts += " " + std::to_string(frames[i]) + " (" + std::to_string(objects[i]) + ")";
    }
    EXPECT_LE(last, first * 3 / 2) << "frames (objects) to complete after each call:" << counts;
    for (int call = 1; call < kCalls; ++call) EXPECT_EQ(objects[call], objects[0]) << "call " << call << counts;
  }
}

}  // namespace
