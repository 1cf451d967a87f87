// Pins as fleet and search apps use them, on whole engines: a tap finds
// only what is drawn whatever the host calls, a layer cleared and filled
// again every second stays bounded, a hidden pin or a group icon that is not
// drawn hides nothing, and a group of moving pins follows its members. Every
// frame after the pins are placed is looked at through the tap watch.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "PinScene.h"
#include "RenderEngine/Culling/KxMapVisibleObjectList.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "TownScene.h"

namespace {

using Kx::Test::PinScene;
using Ids = Kx::Test::TappedIcons::Ids;

// Frames at most: 16 s.
constexpr int kLongest = 960;

// How many hits a tap at the pixel returns for the pin.
int Hits(PinScene& scene, int x, int row, unsigned long long id) {
  int hits = 0;
  for (const auto& hit : scene.Engine().GetNearest(scene.View(), unsigned(x), unsigned(row), 0.0f)) {
    if (hit.m_pickable && hit.m_layer == 3 && hit.m_pickable->GetID() == id) ++hits;
  }
  return hits;
}

// 260 pins of 16 px, 24 px apart: each host call that takes one out of the
// picture takes it out of a tap's answers at once (a call by handle) or in
// the frame it is taken in (a queued call), whatever the re-test rate.
TEST(PinScenes, ATapFindsOnlyThePinsDrawnWhateverTheHostCalls) {
  PinScene scene;
  ASSERT_TRUE(scene.Open());
  struct Pin {
    int x, row;
    const IKxMapEngine::Annotation* handle;
  };
  std::map<unsigned long long, Pin> pins;
  for (int j = 0; j < 13; ++j) {
    for (int i = 0; i < 20; ++i) {
      const unsigned long long id = 1 + i + 20 * j;
      const int x = 12 + 24 * i, row = 12 + 24 * j;
      pins[id] = Pin{x, row, scene.Add(id, x, row, 16)};
      ASSERT_TRUE(pins[id].handle);
    }
  }
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
  ASSERT_TRUE(scene.Frames(1));
  for (const auto& [id, pin] : pins) ASSERT_TRUE(scene.Tap(pin.x, pin.row).alone.count(id)) << "pin " << id;

  IKxMapEngine& engine = scene.Engine();
  const auto* view = scene.View();
  struct Call {
    const char* what;
    bool atOnce;  // by handle: at once; else queued for the next frame
    unsigned long long id;
    std::function<void(const Pin&, unsigned long long)> make;
  };
  const Call calls[] = {
      {"RemoveAnnotation", false, 27, [&](const Pin& pin, auto) { engine.RemoveAnnotation(view, pin.handle); }},
      {"DisableAnnotation(handle)", true, 88, [&](const Pin& pin, auto) { engine.DisableAnnotation(pin.handle); }},
      {"DisableAnnotation(view, id)", false, 135, [&](const Pin&, auto id) { engine.DisableAnnotation(view, id); }},
      {"HideAnnotation(handle)", true, 190, [&](const Pin& pin, auto) { engine.HideAnnotation(pin.handle); }},
      {"HideAnnotation(view, id)", false, 241, [&](const Pin&, auto id) { engine.HideAnnotation(view, id); }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.what);
    const Pin& pin = pins[call.id];
    call.make(pin, call.id);
    int frames = 0;
    while (scene.Tap(pin.x, pin.row).alone.count(call.id) && frames < kLongest) {
      scene.Host().Frame(PinScene::kDt);
      ++frames;
    }
    EXPECT_EQ(call.atOnce ? 0 : 1, frames) << "frames a tap still found the pin";
    EXPECT_TRUE(scene.Frames(60));
  }

  engine.ClearAnnotationLayer(view, eKxMapLayer(3));
  int frames = 0;
  auto anyFound = [&] {
    return std::any_of(pins.begin(), pins.end(), [&](const auto& pin) {
      return !scene.Tap(pin.second.x, pin.second.row).alone.empty();
    });
  };
  while (anyFound() && frames < kLongest) {
    scene.Host().Frame(PinScene::kDt);
    ++frames;
  }
  EXPECT_EQ(1, frames) << "frames a tap still found a cleared pin";
  EXPECT_TRUE(scene.Frames(60));
}

// 12 pins of 16 px, 100 px apart across and 90 down, on a 2-D map: each is
// drawn and found by a tap within 10 s, whatever the map server does: it
// answers every tile, or none is there (open water), or it refuses them
// all with errors, or it takes the connections and never answers. The
// host's pins have nothing to do with the map's roads.
class PinScenesWhateverTheServer : public ::testing::TestWithParam<Kx::Test::EmptyTiles::Answer> {};

TEST_P(PinScenesWhateverTheServer, DrawEveryPin) {
  PinScene scene;
  ASSERT_TRUE(scene.Open("", GetParam()));
  std::map<unsigned long long, std::pair<int, int>> pins;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 4; ++i) {
      const unsigned long long id = 1 + i + 4 * j;
      pins[id] = {90 + 100 * i, 70 + 90 * j};
      ASSERT_TRUE(scene.Add(id, pins[id].first, pins[id].second, 16));
    }
  }
  size_t found = 0;
  for (int frame = 0; frame < 600 && found < pins.size(); ++frame) {
    ASSERT_TRUE(scene.Frames(1));
    found = 0;
    for (const auto& [id, at] : pins) found += scene.Tap(at.first, at.second).alone.count(id);
  }
  EXPECT_EQ(pins.size(), found) << "pins a tap finds after 10 s";
}

std::string AnswerName(const ::testing::TestParamInfo<Kx::Test::EmptyTiles::Answer>& info) {
  static const char* const kNames[] = {"Empty", "Missing", "Error", "Silent"};
  return kNames[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(PinScenes, PinScenesWhateverTheServer,
                         ::testing::Values(Kx::Test::EmptyTiles::Answer::Empty, Kx::Test::EmptyTiles::Answer::Missing,
                                           Kx::Test::EmptyTiles::Answer::Error, Kx::Test::EmptyTiles::Answer::Silent),
                         AnswerName);

// 96 pins, the layer cleared and filled again every second with the same
// ids at the same places, as a fleet app refreshes its vehicles: each tap
// returns its pin once, the placement holds one entry per pin, and a tap
// one frame after a last clear finds nothing.
TEST(PinScenes, ALayerClearedAndFilledAgainEverySecondStaysBounded) {
  PinScene scene;
  ASSERT_TRUE(scene.Open());
  auto fill = [&] {
    for (int j = 0; j < 8; ++j) {
      for (int i = 0; i < 12; ++i) ASSERT_TRUE(scene.Add(1 + i + 12 * j, 20 + 40 * i, 20 + 40 * j, 16));
    }
  };
  fill();
  int mostHits = 0;
  size_t mostListed = 0;
  for (int second = 0; second < 20; ++second) {
    SCOPED_TRACE("second " + std::to_string(second));
    EXPECT_TRUE(scene.Frames(60));
    for (int j = 0; j < 8; ++j) {
      for (int i = 0; i < 12; ++i) mostHits = std::max(mostHits, Hits(scene, 20 + 40 * i, 20 + 40 * j, 1 + i + 12 * j));
    }
    mostListed = std::max(mostListed, scene.Host().Canvas()->GetVisibleObjectList()->count());
    scene.Engine().ClearAnnotationLayer(scene.View(), eKxMapLayer(3));
    fill();
  }
  EXPECT_EQ(1, mostHits) << "hits of one pin in a tap";
  EXPECT_LE(mostListed, 96u) << "entries the placement listed";
  scene.Engine().ClearAnnotationLayer(scene.View(), eKxMapLayer(3));
  scene.Host().Frame(PinScene::kDt);
  int found = 0;
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 12; ++i) found += Hits(scene, 20 + 40 * i, 20 + 40 * j, 1 + i + 12 * j);
  }
  EXPECT_EQ(0, found) << "pins found a frame after the last clear";
}

// A pin of 40 px shown over another it overlaps by 10 px: once the host
// hides it (or, as controls, switches it off or removes it), the other
// shows, and a tap where it was finds it no more.
TEST(PinScenes, APinTakenOutOfThePictureHidesNothing) {
  const struct {
    const char* what;
    std::function<void(IKxMapEngine&, const IKxMapEngine::View*, const IKxMapEngine::Annotation*)> make;
  } calls[] = {
      {"hidden by handle", [](IKxMapEngine& e, auto, auto a) { e.HideAnnotation(a); }},
      {"hidden by id", [](IKxMapEngine& e, auto v, auto) { e.HideAnnotation(v, 1); }},
      {"switched off", [](IKxMapEngine& e, auto, auto a) { e.DisableAnnotation(a); }},
      {"removed", [](IKxMapEngine& e, auto v, auto a) { e.RemoveAnnotation(v, a); }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.what);
    PinScene scene;
    ASSERT_TRUE(scene.Open());
    const auto* above = scene.Add(1, 200, 160, 40);
    ASSERT_TRUE(above && scene.Add(2, 230, 160, 40));
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
    ASSERT_TRUE(scene.Tap(190, 160).alone.count(1));
    ASSERT_FALSE(scene.Tap(240, 160).Finds(2)) << "kept out";
    call.make(scene.Engine(), scene.View(), above);
    EXPECT_TRUE(scene.Frames(300));
    EXPECT_TRUE(scene.Tap(240, 160).Finds(2));
    EXPECT_FALSE(scene.Tap(190, 160).Finds(1));
  }
}

// What the view does not draw, its kind switched off, hides nothing and
// no tap finds it: the host's icons while the view hides them, and group
// icons while it hides its 3-D text, with which it draws them (the members
// then show by rank).
TEST(PinScenes, APinOrGroupIconOfAKindTheViewDoesNotDrawHidesNothing) {
  {
    SCOPED_TRACE("the host's icons hidden");
    PinScene scene;
    ASSERT_TRUE(scene.Open());
    ASSERT_TRUE(scene.Add(1, 200, 160, 40));
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
    ASSERT_TRUE(scene.Tap(200, 160).alone.count(1));
    ASSERT_TRUE(scene.Engine().SetBool(scene.View(), IKxMapEngine::eParameterBool_Show3DAnnotations, false));
    EXPECT_TRUE(scene.Frames(60));
    EXPECT_TRUE(scene.Tap(200, 160).alone.empty());
    ASSERT_TRUE(scene.Engine().SetBool(scene.View(), IKxMapEngine::eParameterBool_Show3DAnnotations, true));
    EXPECT_TRUE(scene.Frames(60));
    EXPECT_TRUE(scene.Tap(200, 160).alone.count(1)) << "shown again";
  }
  {
    SCOPED_TRACE("the 3-D text hidden");
    PinScene scene;
    ASSERT_TRUE(scene.Open());
    ASSERT_TRUE(scene.Engine().SetBool(scene.View(), IKxMapEngine::eParameterBool_Show3DText, false));
    ASSERT_TRUE(scene.Add(1, 200, 160, 40, "traffic_annotation.test_group_annotation"));
    ASSERT_TRUE(scene.Add(2, 230, 160, 40, "traffic_annotation.test_group_annotation"));
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
    EXPECT_TRUE(scene.Frames(60));
    EXPECT_EQ(scene.Tap(200, 160).alone, Ids{1}) << "the first-ranked shows on its own";
    EXPECT_TRUE(scene.Tap(200, 140).groups.empty());
  }
}

// Group icons that are not drawn give their members back: one beaten by an
// always-visible accident icon over its lead (not over the other member),
// and one of two groups of a style with a text, whose icons carry one text.
TEST(PinScenes, AGroupIconThatIsNotDrawnGivesItsMembersBack) {
  {
    SCOPED_TRACE("beaten");
    PinScene scene;
    ASSERT_TRUE(scene.Open());
    ASSERT_TRUE(scene.Add(1, 200, 160, 40, "traffic_annotation.test_group_annotation"));
    ASSERT_TRUE(scene.Add(2, 230, 160, 40, "traffic_annotation.test_group_annotation"));
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
    // The group icon stands above its lead's point.
    ASSERT_EQ(scene.Tap(200, 140).groups, std::vector<Ids>{Ids({1, 2})});
    KxMapAnnotationParams accident = scene.Pin(188, 160, 36, "traffic_annotation.accident_minor");
    accident.SetAlwaysVisible(true);
    ASSERT_TRUE(scene.Add(3, accident, 36));
    EXPECT_TRUE(scene.Frames(600));
    EXPECT_TRUE(scene.Tap(188, 160).alone.count(3));
    EXPECT_EQ(scene.Tap(240, 160).alone, Ids{2}) << "the member the accident does not cover";
  }
  {
    SCOPED_TRACE("a copy of another's text");
    PinScene scene;
    ASSERT_TRUE(scene.Open(R"("traffic_annotation_group": {"text": "+"})"));
    for (const auto& [id, x] : std::vector<std::pair<unsigned long long, int>>{{1, 80}, {2, 110}, {3, 380}, {4, 410}})
      ASSERT_TRUE(scene.Add(id, x, 160, 40, "traffic_annotation.test_group_annotation"));
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
    EXPECT_TRUE(scene.Frames(60));
    EXPECT_EQ(scene.Tap(80, 140).groups, std::vector<Ids>{Ids({1, 2})});
    EXPECT_EQ(scene.Tap(380, 140).groups, std::vector<Ids>{Ids({3, 4})});
  }
}

// Three 40 px pins of one group, 15 px apart, show as one group icon; the
// host switches one off, or hides it: the group holds the other two, no tap
// finds the one taken out, and switched on again it joins them.
TEST(PinScenes, APinTakenOutOfItsGroupLeavesIt) {
  const struct {
    const char* what;
    std::function<void(IKxMapEngine&, const IKxMapEngine::Annotation*, bool)> set;
  } calls[] = {
      {"switched off", [](IKxMapEngine& e, auto a, bool on) { on ? e.EnableAnnotation(a) : e.DisableAnnotation(a); }},
      {"hidden", [](IKxMapEngine& e, auto a, bool on) { on ? e.UnhideAnnotation(a) : e.HideAnnotation(a); }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.what);
    PinScene scene;
    ASSERT_TRUE(scene.Open());
    ASSERT_TRUE(scene.Add(1, 200, 160, 40, "traffic_annotation.test_group_annotation"));
    ASSERT_TRUE(scene.Add(2, 215, 160, 40, "traffic_annotation.test_group_annotation"));
    const auto* third = scene.Add(3, 230, 160, 40, "traffic_annotation.test_group_annotation");
    ASSERT_TRUE(third);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
    ASSERT_EQ(scene.Tap(200, 140).groups, std::vector<Ids>{Ids({1, 2, 3})});
    call.set(scene.Engine(), third, false);
    EXPECT_TRUE(scene.Frames(60));
    EXPECT_EQ(scene.Tap(200, 140).groups, std::vector<Ids>{Ids({1, 2})});
    call.set(scene.Engine(), third, true);
    EXPECT_TRUE(scene.Frames(60));
    EXPECT_EQ(scene.Tap(200, 140).groups, std::vector<Ids>{Ids({1, 2, 3})}) << "back in";
  }
}

// Two 40 px vehicles of one group start 10 px apart and group; the host
// moves each 1 px a frame the other's way off until they are 200 px or so
// apart: the group breaks up, each shows where it was put, and the spot
// where they met finds nothing.
TEST(PinScenes, AGroupOfMovingPinsFollowsItsMembers) {
  const struct {
    const char* what;
    int dx, dy, frames;
  } moves[] = {{"east-west", 1, 0, 100}, {"north-south", 0, 1, 100}, {"diagonally", 1, 1, 70}};
  for (const auto& move : moves) {
    SCOPED_TRACE(move.what);
    PinScene scene;
    ASSERT_TRUE(scene.Open());
    auto at = [&](int sign, int frame) {
      return std::make_pair(240 + sign * move.dx * (5 + frame), 160 + sign * move.dy * (5 + frame));
    };
    const auto* first = scene.Add(1, at(-1, 0).first, at(-1, 0).second, 40, "traffic_annotation.test_group_annotation");
    const auto* second = scene.Add(2, at(1, 0).first, at(1, 0).second, 40, "traffic_annotation.test_group_annotation");
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(scene.Host()));
    ASSERT_EQ(scene.Tap(at(-1, 0).first, at(-1, 0).second - 20).groups, std::vector<Ids>{Ids({1, 2})});
    for (int frame = 1; frame <= move.frames; ++frame) {
      for (const auto& [handle, sign] : {std::make_pair(first, -1), std::make_pair(second, 1)}) {
        const auto place = scene.At(at(sign, frame).first, at(sign, frame).second);
        scene.Engine().SetAnnotationLocation(handle, place.Latitude(), place.Longitude(), 0);
      }
      scene.Host().Frame(PinScene::kDt);
      scene.Watch().Look(scene.Engine(), scene.View(), *scene.Host().Canvas());
    }
    EXPECT_TRUE(scene.Watch().Verdict()) << "while they moved";
    EXPECT_TRUE(scene.Frames(300));
    EXPECT_EQ(scene.Tap(at(-1, move.frames).first, at(-1, move.frames).second).alone, Ids{1});
    EXPECT_EQ(scene.Tap(at(1, move.frames).first, at(1, move.frames).second).alone, Ids{2});
    EXPECT_TRUE(scene.Tap(240, 140).groups.empty()) << "the spot where they met";
  }
}

}  // namespace
