/*
 * Sets up a map view on a test tile server and places pins on it by pixel. Open must succeed
 * first, since the other methods work on the engine and view it opens. Pin turns a pixel into a
 * ground position through At, Add makes the annotation from those parameters, and Frames then
 * draws and checks with the tap watch.
 */
#include "PinScene.h"

#include <vector>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "TownScene.h"

namespace Kx {
namespace Test {

::testing::AssertionResult PinScene::Open(const std::string& members, EmptyTiles::Answer answer) {
  if (!m_tiles.Start(answer)) return ::testing::AssertionFailure() << "no tile server";
  // Members are spliced in after the view object, so they are bare JSON pairs without outer braces
  // or a leading comma.
  const std::string view = R"({"view": {"default_zoom": 3.0, "defaults": {"show_sky": false}})" +
                           (members.empty() ? std::string() : ", " + members) + "}";
  std::string error;
  if (!m_host.Open(m_tiles.Options(m_dir.WriteFile("pins.json", view)), error))
    return ::testing::AssertionFailure() << error;
  IKxMapEngine& engine = m_host.Engine();
  engine.SetRenderingMode(m_host.View(), IKxMapEngine::eRenderingMode_2DNorthUp);
  engine.SetTransitionTime(m_host.View(), 0);
  // With these answers one frame is run without waiting for completeness; Missing still waits like
  // Empty.
  if (answer == EmptyTiles::Answer::Error || answer == EmptyTiles::Answer::Silent) {
    m_host.Frame(kDt);
    return ::testing::AssertionSuccess();
  }
  return FrameUntilComplete(m_host);
}

math::LatLonHeight PinScene::At(int x, int row) {
  // A pixel without a ground position yields a default LatLonHeight, which callers cannot tell
  // from a real place.
  const auto place = Engine().GetLatLon(View(), unsigned(x), unsigned(row));
  return place ? *place : math::LatLonHeight();
}

KxMapAnnotationParams PinScene::Pin(int x, int row, unsigned size, const std::string& style) {
  KxMapAnnotationParams params = Engine().GetDefaultAnnotationParams(View(), style);
  params.SetAnnotationType(eKxMapAnnotationType_Sprite).SetAnnotationLayer(eKxMapLayer(3));
  // Half the size as the icon's own point centres it: 16 px gives 8, 8.
  params.SetIconWidth(int(size)).SetIconHeight(int(size)).SetIconX(int(size / 2)).SetIconY(int(size / 2));
  const math::LatLonHeight place = At(x, row);
  params.SetLatitudeLongitude(place.Latitude(), place.Longitude());
  return params;
}

const IKxMapEngine::Annotation* PinScene::Add(unsigned long long id, const KxMapAnnotationParams& pin, unsigned size) {
  // Pins of one size share one icon; a failed creation leaves the entry null, so the next Add
  // tries again.
  auto& icon = m_icons[size];
  if (!icon) {
    std::vector<unsigned char> pixels(size * size * 4, 0xff);
    // Only the second of each four bytes changes, giving 255, 96, 255 at full alpha.
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i + 1] = 0x60;
    icon = Engine().AddAnnotationGraphic(pixels.data(), size, size);
  }
  return Engine().CreateAnnotation(View(), pin, icon, std::make_shared<const IKxMapEngine::Pickable>(id));
}

::testing::AssertionResult PinScene::Frames(int frames) {
  for (int frame = 1; frame <= frames; ++frame) {
    m_host.Frame(kDt);
    m_watch.Look(Engine(), View(), *m_host.Canvas());
  }
  return m_watch.Verdict();
}

}  // namespace Test
}  // namespace Kx
