// The scale bar and the screen text built on a thread of their own while the
// rendering thread sets text, places them and takes their geometry every
// frame, as the canvas does. Meant for the thread-sanitized build.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Overlays/KxMapScale.h"
#include "RenderEngine/Overlays/KxMapScreenText.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "support/CameraFixture.h"
#include "support/FreeTypeGlyphFixture.h"

namespace {

class KxMapOverlayTextThreadTest : public Kx::Test::FreeTypeGlyphFixture {};

TEST_F(KxMapOverlayTextThreadTest, BuildingRacesNothingTheRenderingThreadReads) {
  auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  KxMapScale scale(m_device, conf, conf->GetParam<bool>("map.english_units"), m_glyphServer, 1.0f, nullptr, nullptr);
  KxMapScreenText text(conf, m_device, m_glyphServer, 1.0f);
  const KxMapCamera camera(Kx::Test::MakeCameraAttributes(), -90, -45, 1.1);

  // Labels of 50 ft to 2000 ft, bars of every length.
  const auto metres = [](int i) { return 100.0 + 37.0 * (i % 23); };
  constexpr int kBuilds = 400;
  std::atomic<bool> built{false};
  std::thread builder([&] {
    const KxMapCamera own = camera;
    for (int i = 0; i < kBuilds; ++i) {
      scale.Build(metres(i), 200);
      text.Build(own);
    }
    built = true;
  });

  unsigned frames = 0;
  do {
    text.SetText(frames % 3 ? "Frame " + std::to_string(frames % 7) + "\nok" : "");
    scale.GetTextViewMatrix(camera);
    scale.GetBarViewMatrix(camera);
    text.GetTextViewMatrix(camera);
    for (const auto& vbo : {scale.GetTextVBO(), scale.GetBarVBO(), text.GetTextVBO()}) {
      if (vbo) vbo->Bake();
    }
    m_glyphServer->ProcessQueue();
    ++frames;
  } while (!built);
  builder.join();
  // The last label may still wait for its glyphs, the bar with it: the next
  // frame uploads them and the next build shows the pair.
  for (int frame = 0; scale.LabelWaiting() && frame < 10; ++frame) {
    m_glyphServer->ProcessQueue();
    scale.Build(metres(kBuilds - 1), 200);
  }
  ASSERT_FALSE(scale.LabelWaiting());
  ASSERT_TRUE(scale.GetBarVBO());
  EXPECT_EQ(scale.GetBarVBO()->Count(), 8u);
}

}  // namespace
