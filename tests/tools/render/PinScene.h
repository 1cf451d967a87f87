#pragma once
// A host's map of pins as fleet and search apps keep one: a view of
// 480 x 320 px over empty vector tiles (EmptyTiles::Options), 2-D north up,
// camera calls taking no time, frames of 1/60 s, and the host's pins placed
// by pixel, each a square of one colour on layer 3 with a pickable id of its
// own. Every frame it runs is looked at through a tap watch.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "TappedIcons.h"
#include "foundation/Math/LatLonHeight.h"
#include "render/RenderScene.h"
#include "support/EmptyTiles.h"
#include "support/TapWatch.h"
#include "support/TempDir.h"

namespace Kx {
namespace Test {

class PinScene {
 public:
  static constexpr float kDt = 1.0f / 60;

  // Opens the view, the members given (JSON: `"cull": {...}`) merged over
  // the built-in view document with the scene's own, and frames until it is
  // complete; over a map server that fails or never answers (`answer`),
  // until its first frame only.
  ::testing::AssertionResult Open(const std::string& members = "",
                                  EmptyTiles::Answer answer = EmptyTiles::Answer::Empty);

  Tools::SceneHost& Host() { return m_host; }
  IKxMapEngine& Engine() { return m_host.Engine(); }
  const IKxMapEngine::View* View() const { return m_host.View(); }

  // Where the pixel (x, row from the top) shows the ground.
  math::LatLonHeight At(int x, int row);
  // The parameters of a pin of the style centred at the pixel, `size` px
  // a side, on layer 3.
  KxMapAnnotationParams Pin(int x, int row, unsigned size, const std::string& style = "poi_annotations.default");
  // Adds the pin with the pickable id and the icon of `size` px.
  const IKxMapEngine::Annotation* Add(unsigned long long id, const KxMapAnnotationParams& pin, unsigned size);
  const IKxMapEngine::Annotation* Add(unsigned long long id, int x, int row, unsigned size,
                                      const std::string& style = "poi_annotations.default") {
    return Add(id, Pin(x, row, size, style), size);
  }

  // Frames of 1/60 s, each looked at by the tap watch, and its verdict.
  ::testing::AssertionResult Frames(int frames);
  // What a tap with radius 0 at the pixel finds of the pins.
  TappedIcons Tap(int x, int row) { return TapIcons(m_host, x, row, 0.0f); }
  TapWatch& Watch() { return m_watch; }

 private:
  TempDir m_dir;
  EmptyTiles m_tiles;
  Tools::SceneHost m_host;
  TapWatch m_watch;
  // One icon per size, made as the pins need them.
  std::map<unsigned, std::shared_ptr<IKxMapEngine::Graphic>> m_icons;
};

}  // namespace Test
}  // namespace Kx
