/*
 * Creates annotations through the engine and checks which of them a touch finds, and how layers,
 * groups, ids and the bloom calls act on them. CreateAnnotation returns a handle that Registry()
 * resolves at once, Update carries the pending changes into the canvas and its cull system, and
 * UpdateAndRender also draws. A pixel icon must have been drawn before GetNearest can return it,
 * so the tests run frames before they touch one and call Update before they look at layers or cull
 * objects. The view, the canvas and the icon files come from the fixture and are made anew for
 * each test.
 */
#include <gtest/gtest.h>

#include <list>
#include <vector>

#include "KxMapEngineAnnotationsFixture.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Config/KxMapBillboardParams.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapCullImmunities.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Model/KxMapModel.h"
#include "RenderEngine/Model/Model.h"
#include "RenderEngine/Overlays/KxMapAnnotation2D.h"
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"
#include "support/ManualResourceProxy.h"
#include "support/ModelDataBlob.h"
#include "support/ViewFixture.h"

using Kx::Test::LogCapture;
using Annotation = IKxMapEngine::Annotation;
using View = IKxMapEngine::View;

namespace {

// Search results as a real app shows them: thousands of icons of both
// screen kinds, one on each cell of a 6-pixel grid, pixel icons on one
// layer and screen icons anchored at the ground under their cell on
// another. A touch picks the one icon under it, by its handle, layer and
// pickable; removing some screen icons and clearing the pixel layer ends
// exactly those.
TEST_F(KxMapEngineAnnotationsTest, AmongThousandsOfIconsTheRightOnesArePickedAndCleared) {
  // The view is 320 by 480, so the grid has 53 columns (x = 3, 9, ... 315) and 80 rows, room for
  // 4240 icons. The 3000 icons fill 56 whole rows and 32 cells of the next one, so the bound on
  // icons.size() ends the loops, not the view's edge.
  constexpr unsigned kCell = 6, kIcons = 3000;
  const eKxMapLayer pixelLayer = kLayer, screenLayer = eKxMapLayer(41);
  struct Icon {
    unsigned x, y;
    const Annotation* handle;
    eKxMapLayer layer;
  };
  std::vector<Icon> icons;
  for (unsigned y = kCell / 2; y < 480 && icons.size() < kIcons; y += kCell) {
    for (unsigned x = kCell / 2; x < 320 && icons.size() < kIcons; x += kCell) {
      // The index doubles as the pickable's id, which lets a pick be checked against the position
      // in icons. Even ids are pixel icons and odd ones screen icons; as a row has 53 cells, the
      // kinds alternate down the columns as well.
      const unsigned id = static_cast<unsigned>(icons.size());
      const bool pixel = id % 2 == 0;
      KxMapAnnotationParams params = pixel ? Params(eKxMapAnnotationType_2D, "pin.png", pixelLayer)
                                           : Params(eKxMapAnnotationType_ScreenIcon, "pin.png", screenLayer);
      // Four pixels in a cell of six leave a gap of two between neighbours, so the centre of a
      // cell lies on one icon only.
      params.SetIconWidth(4).SetIconHeight(4);
      if (pixel) {
        // A pixel icon is placed by its corner: the cell centred on (3, 3) gets its icon at (1,
        // 1), covering 1 to 5 both ways.
        params.SetIconX(int(x) - 2).SetIconY(int(y) - 2);
      } else {
        // A screen icon is placed by latitude and longitude, so the ground under the cell's centre
        // is looked up first. A cell that shows no ground would have no place, hence the
        // assertion.
        const auto ground = m_engine->GetLatLon(m_view, x, y);
        ASSERT_TRUE(ground) << x << ", " << y;
        params.SetStyle("screen_icon").SetLatitudeLongitude(ground->Latitude(), ground->Longitude());
        params.SetIconX(2).SetIconY(2);
      }
      const Annotation* handle = m_engine->CreateAnnotation(m_view, params, nullptr, Pick(id));
      ASSERT_TRUE(handle);
      icons.push_back({x, y, handle, params.GetAnnotationLayer()});
    }
  }
  ASSERT_EQ(kIcons, icons.size());
  // Puts the created icons into the canvas's layers before the first frame is drawn.
  m_engine->Update(0.01f);
  // A touch finds a pixel icon once it is drawn, its icon loaded.
  ASSERT_TRUE(FramesUntil([&] { return Registry().IdToAnnotation2D(icons[0].handle)->Drawn(); }));
  // The host annotations a touch at the icon's cell finds, with their ids.
  using Found = std::vector<std::pair<const Annotation*, unsigned long long>>;
  // Results without an annotation are map features and the like, and are passed over. A result
  // without a pickable gets the id ~0, which no index in icons equals, so it fails the comparison
  // instead of passing unseen.
  const auto picked = [&](const Icon& icon) {
    Found found;
    for (const auto& result : m_engine->GetNearest(m_view, icon.x, icon.y, 0)) {
      if (!result.m_annotation) continue;
      EXPECT_EQ(icon.layer, result.m_layer);
      found.emplace_back(result.m_annotation, result.m_pickable ? result.m_pickable->GetID() : ~0ull);
    }
    return found;
  };
  // The step is odd and no multiple of 3, so the twelve samples (0, 271, ... 2981) alternate
  // between the kinds and later include both removed and kept screen icons. Comparing the whole
  // list also proves that no neighbour was found.
  for (size_t i = 0; i < icons.size(); i += 271) EXPECT_EQ((Found{{icons[i].handle, i}}), picked(icons[i])) << i;

  // Every third screen icon is removed, then the pixel layer cleared.
  std::vector<size_t> kept;
  // Of the 1500 screen icons the 500 with an index divisible by 3 go (3, 9, 15, ...), and the
  // other 1000 are kept in ascending order.
  for (size_t i = 1; i < icons.size(); i += 2) {
    if (i % 3 == 0) {
      EXPECT_TRUE(m_engine->RemoveAnnotation(m_view, icons[i].handle));
    } else {
      kept.push_back(i);
    }
  }
  m_engine->ClearAnnotationLayer(m_view, pixelLayer);
  m_engine->Update(0.01f);
  // Clearing erases the layer's entry itself; it does not leave an empty layer behind.
  EXPECT_EQ(0u, m_canvas->GetAnnotation2DLayers().count(pixelLayer));
  const auto& screens = m_canvas->GetAnnotationScreenLayers().at(screenLayer);
  ASSERT_EQ(kept.size(), screens.size());
  // The icons have equal priority, so the layer keeps them in creation order and can be walked in
  // step with kept. A wrong removal would shift the pairs from there on.
  auto entry = screens.begin();
  for (size_t i : kept) EXPECT_EQ(Registry().IdToAnnotationScreen(icons[i].handle), (entry++)->second) << i;
  // An even index is a pixel icon, whose handle must now be unknown to both look-ups; an odd one
  // must resolve exactly when it was kept.
  for (size_t i = 0; i < icons.size(); ++i) {
    const bool live = i % 2 == 1 && i % 3 != 0;
    EXPECT_EQ(live, Registry().IdToAnnotationScreen(icons[i].handle) != nullptr) << i;
    EXPECT_FALSE(Registry().IdToAnnotation2D(icons[i].handle)) << i;
  }
  // The same twelve cells again: 813 and 2439 were removed and the even ones cleared, so those
  // find nothing, while 271, 1355, 1897 and 2981 still find their own icon.
  for (size_t i = 0; i < icons.size(); i += 271) {
    const bool live = i % 2 == 1 && i % 3 != 0;
    EXPECT_EQ((live ? Found{{icons[i].handle, i}} : Found{}), picked(icons[i])) << i;
  }
}

// A pixel icon is drawn, and a touch finds it, once its icon has loaded:
// one whose icon is not among the resources never is.
TEST_F(KxMapEngineAnnotationsTest, ATouchFindsAPixelIconOnceItsIconHasLoaded) {
  // The x position serves as the pickable id too. The icons are 16 by 16, so the one at 40 covers
  // 40 to 56 across and 100 to 116 down, and the touch at (48, 108) is its centre.
  const auto at = [this](const char* icon, int x) {
    KxMapAnnotationParams params = Params(eKxMapAnnotationType_2D, icon);
    params.SetIconX(x).SetIconY(100);
    return m_engine->CreateAnnotation(m_view, params, nullptr, Pick(x));
  };
  const Annotation* loaded = at("pin.png", 40);
  const Annotation* absent = at("absent.png", 140);
  ASSERT_TRUE(loaded && absent);
  const auto found = [this](unsigned x) {
    for (const auto& result : m_engine->GetNearest(m_view, x, 108, 0)) {
      if (result.m_annotation) return true;
    }
    return false;
  };
  // Loading takes an unknown number of frames, so this waits for the drawn state itself.
  ASSERT_TRUE(FramesUntil([&] { return Registry().IdToAnnotation2D(loaded)->Drawn(); }));
  EXPECT_TRUE(found(48));
  // That something never happens cannot be waited for, so a fixed 30 frames are run after the
  // other icon is known to have loaded.
  for (int frame = 0; frame < 30; ++frame) m_engine->UpdateAndRender(0.01f);
  EXPECT_FALSE(Registry().IdToAnnotation2D(absent)->Drawn());
  EXPECT_FALSE(found(148));
}

// Switches the same annotations by layer, by pickable id, by handle and by group. All but the call
// by handle are checked after an Update, and each switch is undone before the next so that the
// states do not mix.
TEST_F(KxMapEngineAnnotationsTest, LayersGroupsAndPickableIdsSwitchAnnotations) {
  // A layer no container holds: false, but the cull system switches it.
  EXPECT_FALSE(m_canvas->SetAnnotationLayerEnabled(eKxMapLayer(77), false));
  EXPECT_FALSE(m_canvas->CullSystem()->IsLayerEnabled(eKxMapLayer(77)));

  // Both annotations carry the id 3, so one call by id addresses a flat and a world annotation
  // together.
  const Annotation* flat = m_engine->CreateAnnotation(m_view, Params(eKxMapAnnotationType_2D), nullptr, Pick(3));
  const Annotation* world = m_engine->CreateAnnotation(m_view, Params(eKxMapAnnotationType_Fixed), nullptr, Pick(3));
  // The same pickable id on a second view.
  const View* otherView = MakeView(m_engine->GetDefaultConfig());
  const Annotation* elsewhere =
      m_engine->CreateAnnotation(otherView, Params(eKxMapAnnotationType_Fixed), nullptr, Pick(3));
  m_engine->Update(0.01f);
  const auto worldObject = Registry().IdToAnnotation3D(world)->CullPresentation()->CullObjectModel();
  const auto elsewhereObject = Registry().IdToAnnotation3D(elsewhere)->CullPresentation()->CullObjectModel();
  // As the cull system does every frame for objects of enabled groups.
  worldObject->SetImmunityEnabled(true);
  elsewhereObject->SetImmunityEnabled(true);

  // The switch reaches the annotations in both containers and the cull system's own layer state,
  // hence the three checks.
  EXPECT_TRUE(m_engine->DisableAnnotationLayer(m_view, kLayer));
  m_engine->Update(0.01f);
  EXPECT_FALSE(Registry().IdToAnnotation2D(flat)->IsEnabled());
  EXPECT_FALSE(worldObject->IsEnabled());
  EXPECT_FALSE(m_canvas->CullSystem()->IsLayerEnabled(kLayer));
  EXPECT_TRUE(m_engine->EnableAnnotationLayer(m_view, kLayer));
  m_engine->Update(0.01f);
  EXPECT_TRUE(worldObject->IsEnabled());

  // Hidden and enabled are separate states: both are set here, and both must be taken back below.
  // The id is looked up within the given view, so the annotation with id 3 on the other view keeps
  // its state.
  EXPECT_TRUE(m_engine->HideAnnotation(m_view, 3ull));
  EXPECT_TRUE(m_engine->DisableAnnotation(m_view, 3ull));
  m_engine->Update(0.01f);
  EXPECT_TRUE(worldObject->IsHidden());
  EXPECT_FALSE(worldObject->IsEnabled());
  EXPECT_FALSE(elsewhereObject->IsHidden());
  EXPECT_TRUE(elsewhereObject->IsEnabled());
  EXPECT_TRUE(m_engine->UnhideAnnotation(m_view, 3ull));
  EXPECT_TRUE(m_engine->EnableAnnotation(m_view, 3ull));
  m_engine->Update(0.01f);
  EXPECT_FALSE(worldObject->IsHidden());
  EXPECT_TRUE(worldObject->IsEnabled());

  // By handle, at once.
  EXPECT_TRUE(m_engine->HideAnnotation(flat));
  // No Update comes between the call and this check: a call by handle alone changes the annotation
  // directly.
  EXPECT_FALSE(Registry().IdToAnnotation2D(flat)->GetDrawMe());
  EXPECT_TRUE(m_engine->UnhideAnnotation(flat));

  EXPECT_TRUE(m_engine->DisableAnnotationByGroup(m_view, "pins"));
  m_engine->Update(0.01f);
  const auto& immunities = *m_canvas->CullSystem()->Immunities();
  // GetGroupId cannot be called on a const object, and the canvas hands out its immunities as
  // const here, hence the cast.
  EXPECT_FALSE(immunities.IsEnabled(const_cast<KxMapCullImmunities&>(immunities).GetGroupId("pins", nullptr)));
  EXPECT_FALSE(m_engine->EnableAnnotationByGroup(nullptr, "pins"));
}

// Bloom and Shrivel return true whenever the view exists, even if no usable handle was passed;
// what they left out shows in the log alone.
TEST_F(KxMapEngineAnnotationsTest, BloomAndShrivelTakeScreenAnnotationsOnly) {
  std::list<const Annotation*> screen;
  for (int i = 0; i < 3; ++i) {
    KxMapAnnotationParams params = Params(eKxMapAnnotationType_ScreenIcon);
    params.SetStyle("screen_icon");
    screen.push_back(m_engine->CreateAnnotation(m_view, params, nullptr, nullptr));
  }
  const Annotation* flat = m_engine->CreateAnnotation(m_view, Params(eKxMapAnnotationType_2D), nullptr, nullptr);
  m_engine->Update(0.01f);
  {
    LogCapture log;
    EXPECT_TRUE(m_engine->Bloom(m_view, {}, 20));
    // One line in all: an empty list is reported as empty and not also as holding bad ids.
    EXPECT_EQ(1u, log.Count("Bloom: "));
    EXPECT_EQ(1u, log.Count("Bloom: empty annotations list"));
    log.Clear();
    // The handle is valid but belongs to a 2D annotation, so it is dropped as a bad id, and the
    // list that remains is empty: both lines appear.
    EXPECT_TRUE(m_engine->Bloom(m_view, {flat}, 20));
    EXPECT_TRUE(log.Contains("Bloom: empty annotations list"));
    EXPECT_TRUE(log.Contains("Bloom: bad annotation IDs"));
  }
  EXPECT_TRUE(m_engine->Bloom(m_view, screen, 20));
  // A step of zero seconds applies the new state without advancing the animation, so the fraction
  // can be compared with exactly 0.
  m_engine->Update(0.0f);
  // The bloom index follows the order of the handles in the list passed, here 0, 1, 2 of 3.
  uint32_t index = 0;
  for (const Annotation* handle : screen) {
    const auto annotation = Registry().IdToAnnotationScreen(handle);
    EXPECT_EQ(KxMapAnnotationScreen::eState_Blooming, annotation->GetState());
    EXPECT_EQ(index++, annotation->GetBloomData().index);
    EXPECT_EQ(3u, annotation->GetBloomData().count);
    EXPECT_EQ(0.0f, annotation->GetBloomData().fraction);
  }
  LogCapture log;
  // A made-up value that no annotation was given; the test only passes it on and does not
  // dereference it.
  const auto unknown = reinterpret_cast<const Annotation*>(uintptr_t(999999));
  // One bad handle does not spoil the call: the good one beside it still shrivels, and the last
  // annotation, which is not listed, goes on blooming.
  EXPECT_TRUE(m_engine->Shrivel(m_view, {screen.front(), unknown}));
  EXPECT_TRUE(log.Contains("Shrivel: bad annotation IDs"));
  m_engine->Update(0.0f);
  EXPECT_EQ(KxMapAnnotationScreen::eState_Shrivelling, Registry().IdToAnnotationScreen(screen.front())->GetState());
  EXPECT_EQ(KxMapAnnotationScreen::eState_Blooming, Registry().IdToAnnotationScreen(screen.back())->GetState());
  EXPECT_FALSE(m_engine->Shrivel(nullptr, screen));
}

}  // namespace
