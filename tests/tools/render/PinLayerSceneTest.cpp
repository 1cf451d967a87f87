// A host's layer of pins over time, on whole engines (PinScene): a layer
// refreshed every second with the same ids keeps its pins drawn, and a view
// at rest says its picture is final within a second of the picture's last
// change, however many pins it shows. What is drawn is read in every frame
// by taps and by the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "PinScene.h"
#include "TownScene.h"

namespace {

using Kx::Test::PinScene;
using Kx::Tools::RgbaImage;

// A pin's place on the screen, and its handle.
struct Pin {
  unsigned long long id;
  int x, row;
  const IKxMapEngine::Annotation* handle = nullptr;
};

// Pins of `size` px every `step` px, `columns` by `rows`, the first centred
// at (x0, row0).
std::vector<Pin> Grid(int columns, int rows, int step, int x0, int row0) {
  std::vector<Pin> pins;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) pins.push_back(Pin{1 + unsigned(i + columns * j), x0 + step * i, row0 + step * j});
  }
  return pins;
}

// The pin's parameters: where the view shows the pixel, or, off the view,
// where it would (carried on from the view's corners; north up, the map
// is that flat this close).
KxMapAnnotationParams PinAt(PinScene& scene, const Pin& pin, unsigned size) {
  const int width = int(Kx::Test::EmptyTiles::kWidth), height = int(Kx::Test::EmptyTiles::kHeight);
  KxMapAnnotationParams params = scene.Pin(std::clamp(pin.x, 0, width - 1), std::clamp(pin.row, 0, height - 1), size);
  const auto corner = scene.At(0, 0), across = scene.At(width - 1, height - 1);
  const double lat = corner.Latitude() + (across.Latitude() - corner.Latitude()) * pin.row / (height - 1);
  const double lon = corner.Longitude() + (across.Longitude() - corner.Longitude()) * pin.x / (width - 1);
  params.SetLatitudeLongitude(lat, lon);
  return params;
}

::testing::AssertionResult AddAll(PinScene& scene, std::vector<Pin>& pins, unsigned size) {
  for (Pin& pin : pins) {
    pin.handle = scene.Add(pin.id, PinAt(scene, pin, size), size);
    if (!pin.handle) return ::testing::AssertionFailure() << "pin " << pin.id << " not made";
  }
  return ::testing::AssertionSuccess();
}

// Whether the pin is drawn in full at its centre: its icon's own colour
// (PinScene's pins are 255, 96, 255), not blended with the ground.
bool DrawnInFull(const RgbaImage& image, const Pin& pin) {
  const uint8_t* p = image.At(uint32_t(pin.x), uint32_t(pin.row));
  return std::abs(p[0] - 255) + std::abs(p[1] - 96) + std::abs(p[2] - 255) <= 6;
}

// Opens the scene without the vehicle, its line and the scale bar, which
// the view draws over the pins.
::testing::AssertionResult OpenPinsAlone(PinScene& scene) {
  if (::testing::AssertionResult opened = scene.Open(); !opened) return opened;
  for (const auto flag : {IKxMapEngine::eParameterBool_ShowCar, IKxMapEngine::eParameterBool_ShowAdi,
                          IKxMapEngine::eParameterBool_ShowMapScale}) {
    if (!scene.Engine().SetBool(scene.View(), flag, false)) return ::testing::AssertionFailure() << "flag " << flag;
  }
  return Kx::Test::FrameUntilComplete(scene.Host());
}

// Pins whose whole icon of `size` px lies in the view.
std::vector<Pin> InView(const std::vector<Pin>& pins, unsigned size) {
  std::vector<Pin> seen;
  const int half = int(size / 2);
  for (const Pin& pin : pins) {
    if (pin.x - half >= 0 && pin.row - half >= 0 && pin.x + half < int(Kx::Test::EmptyTiles::kWidth) &&
        pin.row + half < int(Kx::Test::EmptyTiles::kHeight))
      seen.push_back(pin);
  }
  return seen;
}

// 16 px pins 24 px apart, none touching; each second the host clears the
// layer (or removes each pin) and makes the same ids at the same places, in
// the same frame or a frame later, as fleet apps refresh theirs. Every pin
// the host holds that lies in the view is drawn in full and found by a tap
// in every frame, at once after its refill, whatever their number: 24, 96,
// the 260 that fill the view, or 1,000 of which 260 are in it, the layer
// refreshed from its first second on or only once all show. In the frame
// between a clear and a refill a frame later there is none.
TEST(PinLayerScenes, ALayerRefreshedEverySecondKeepsItsPinsDrawn) {
  const struct {
    const char* what;
    int columns, rows, x0, row0;
    bool frameLater;
    bool eachRemoved;
    // Refreshed from the first second on, not once all show.
    bool fromTheStart;
  } layers[] = {
      {"24 pins", 6, 4, 120, 100, false, false, false},
      {"96 pins", 12, 8, 12, 12, false, false, false},
      {"96 pins refilled a frame later", 12, 8, 12, 12, true, false, false},
      {"96 pins each removed", 12, 8, 12, 12, false, true, false},
      {"260 pins", 20, 13, 12, 12, false, false, false},
      {"1,000 pins", 40, 25, -228, -132, false, false, false},
      {"1,000 pins refreshed from the start", 40, 25, -228, -132, false, false, true},
  };
  for (const auto& layer : layers) {
    SCOPED_TRACE(layer.what);
    PinScene scene;
    ASSERT_TRUE(OpenPinsAlone(scene));
    std::vector<Pin> pins = Grid(layer.columns, layer.rows, 24, layer.x0, layer.row0);
    ASSERT_TRUE(AddAll(scene, pins, 16));
    const std::vector<Pin> seen = InView(pins, 16);
    ASSERT_GE(seen.size(), 24u);
    if (layer.fromTheStart) {
      // 1,000 candidates at 100 tests a second, and a fade: all show within
      // 15 s, the refreshes notwithstanding.
      auto allDrawn = [&] {
        const RgbaImage image = scene.Host().Read();
        return std::all_of(seen.begin(), seen.end(), [&](const Pin& pin) { return DrawnInFull(image, pin); });
      };
      int frame = 1;
      for (; frame <= 15 * 60 && !(frame % 30 == 0 && allDrawn()); ++frame) {
        if (frame % 60 == 0) {
          scene.Engine().ClearAnnotationLayer(scene.View(), eKxMapLayer(3));
          ASSERT_TRUE(AddAll(scene, pins, 16));
        }
        ASSERT_TRUE(scene.Frames(1)) << "frame " << frame;
      }
      ASSERT_LE(frame, 15 * 60) << "not all shown in 15 s";
    } else {
      ASSERT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
    }
    // Frames in which some pin held and in view was not drawn in full (the
    // tap watch sees that each one drawn is found), and the fewest drawn.
    int shortFrames = 0;
    size_t fewest = seen.size();
    bool held = true;
    for (int frame = 0; frame < 2 * 60; ++frame) {
      if (frame % 60 == 0) {
        if (layer.eachRemoved) {
          for (const Pin& pin : pins) scene.Engine().RemoveAnnotation(scene.View(), pin.handle);
        } else {
          scene.Engine().ClearAnnotationLayer(scene.View(), eKxMapLayer(3));
        }
        held = !layer.frameLater;
        if (held) ASSERT_TRUE(AddAll(scene, pins, 16));
      } else if (!held) {
        ASSERT_TRUE(AddAll(scene, pins, 16));
        held = true;
      }
      ASSERT_TRUE(scene.Frames(1)) << "frame " << frame;
      const RgbaImage image = scene.Host().Read();
      size_t drawn = 0;
      for (const Pin& pin : seen) drawn += DrawnInFull(image, pin);
      if (!held) {
        EXPECT_EQ(0u, drawn) << "frame " << frame << ": pins drawn between a clear and its refill";
        EXPECT_TRUE(scene.Tap(seen.front().x, seen.front().row).alone.empty()) << "frame " << frame;
        continue;
      }
      if (drawn < seen.size()) ++shortFrames;
      fewest = std::min(fewest, drawn);
    }
    EXPECT_EQ(0, shortFrames) << "frames with pins not drawn; fewest drawn " << fewest << " of " << seen.size();
  }
}

// Three 40 px vehicles of one group 15 px apart show as one group icon;
// each second the host clears their layer and makes them again with the
// same ids at the same places: the group icon stays drawn with its three
// members in every frame, and no vehicle shows alone.
TEST(PinLayerScenes, AGroupRefreshedEverySecondKeepsItsIcon) {
  PinScene scene;
  ASSERT_TRUE(OpenPinsAlone(scene));
  std::vector<Pin> fleet = Grid(3, 1, 15, 200, 160);
  auto fill = [&] {
    for (Pin& pin : fleet) {
      pin.handle = scene.Add(pin.id, pin.x, pin.row, 40, "traffic_annotation.test_group_annotation");
      ASSERT_TRUE(pin.handle);
    }
  };
  ASSERT_NO_FATAL_FAILURE(fill());
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
  using Ids = Kx::Test::TappedIcons::Ids;
  // The icon stands above its lead's point.
  ASSERT_EQ(scene.Tap(200, 140).groups, std::vector<Ids>{Ids({1, 2, 3})});
  int lost = 0;
  for (int frame = 0; frame < 3 * 60; ++frame) {
    if (frame % 60 == 0) {
      scene.Engine().ClearAnnotationLayer(scene.View(), eKxMapLayer(3));
      ASSERT_NO_FATAL_FAILURE(fill());
    }
    ASSERT_TRUE(scene.Frames(1)) << "frame " << frame;
    const Kx::Test::TappedIcons tapped = scene.Tap(200, 140);
    lost += tapped.groups != std::vector<Ids>{Ids({1, 2, 3})} || !scene.Tap(230, 160).alone.empty();
  }
  EXPECT_EQ(0, lost) << "frames without the group icon of the three";
}

// 14 px pins 26 px apart, settled; the host makes one change and lets the
// view rest: a pin switched off (30 pins, 120), one moved onto another (the
// one that ranks after leaves at its re-test), the view moved half a step.
// The view says complete within a second (60 frames) of the last frame
// whose picture changed, never before it, and stays complete with that
// picture for 200 frames.
TEST(PinLayerScenes, AViewAtRestIsCompleteWithinASecondOfItsLastChange) {
  const struct {
    const char* what;
    int columns, rows;
    std::function<void(PinScene&, const std::vector<Pin>&)> change;
  } changes[] = {
      {"30 pins, one switched off", 6, 5,
       [](PinScene& scene, const std::vector<Pin>& pins) { scene.Engine().DisableAnnotation(pins[7].handle); }},
      {"120 pins, one switched off", 15, 8,
       [](PinScene& scene, const std::vector<Pin>& pins) { scene.Engine().DisableAnnotation(pins[7].handle); }},
      {"120 pins, one moved onto another", 15, 8,
       [](PinScene& scene, const std::vector<Pin>& pins) {
         const auto there = scene.At(pins[8].x - 4, pins[8].row);
         scene.Engine().SetAnnotationLocation(pins[7].handle, there.Latitude(), there.Longitude(), 0);
       }},
      {"120 pins, the view moved", 15, 8,
       [](PinScene& scene, const std::vector<Pin>&) {
         const auto there = scene.At(240 + 13, 160 + 13);
         scene.Engine().LookAt(scene.View(), there.Latitude(), there.Longitude(), 0);
       }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    PinScene scene;
    ASSERT_TRUE(OpenPinsAlone(scene));
    std::vector<Pin> pins = Grid(change.columns, change.rows, 26, 40, 40);
    ASSERT_TRUE(AddAll(scene, pins, 14));
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
    ASSERT_TRUE(scene.Frames(1));
    RgbaImage last = scene.Host().Read();
    change.change(scene, pins);
    int lastChange = 0, complete = 0;
    for (int frame = 1; frame <= 900 && !complete; ++frame) {
      ASSERT_TRUE(scene.Frames(1));
      RgbaImage image = scene.Host().Read();
      if (image.pixels != last.pixels) lastChange = frame;
      last = std::move(image);
      if (Kx::Test::ViewComplete(scene.Host(), scene.View())) complete = frame;
    }
    ASSERT_GT(complete, 0) << scene.Host().Missing();
    EXPECT_GT(lastChange, 0) << "the change was drawn";
    EXPECT_LE(complete - lastChange, 60) << "frames from the last change to complete";
    for (int frame = 0; frame < 200; ++frame) {
      ASSERT_TRUE(scene.Frames(1));
      ASSERT_TRUE(Kx::Test::ViewComplete(scene.Host(), scene.View())) << "taken back " << frame << " frames later";
    }
    EXPECT_TRUE(scene.Host().Read().pixels == last.pixels) << "the picture 200 frames after complete";
  }
}

}  // namespace
