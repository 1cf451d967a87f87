// Labels when the glyph atlas runs short, over tiles that each name their
// streets and place in characters of their own, seen by an engine whose
// atlas holds 64 cells (a view of six tiles needs 54): what is drawn after
// a clear, after a pan that filled the atlas, when the view alone needs
// more cells than the atlas has, and when the host's pin finds no cell for
// its name, judged by the pictures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NamedTilesScene.h"
#include "PlacedCopies.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Overlays/KxMapScale.h"
#include "TownScene.h"
#include "support/ImageCompare.h"
#include "support/LogCapture.h"

namespace {

using Kx::Test::NamedTilesService;
using Kx::Tools::RgbaImage;

// The middle of the northern edge of a tile near Seattle at quad level 14,
// and the same place five tiles further east: the views there share no
// tile, and the tiles passed on the way name their places in characters of
// their own.
const auto kWest = NamedTilesService::Place(14, 6355, 2639.5);
const auto kEast = NamedTilesService::Place(14, 6355, 2644.5);
// Three tiles east of kWest.
const auto kNear = NamedTilesService::Place(14, 6355, 2642.5);

// The name of the host's pin: six Cyrillic letters, which no tile uses.
const char* const kPinName = "\xd0\x96\xd0\x97\xd0\x98\xd0\x9b\xd0\x9f\xd0\xa4";
constexpr unsigned kPinSize = 24;

// The host's pin at the place: a white square, its name below it, drawn
// at the same size from any distance.
const IKxMapEngine::Annotation* AddPin(Kx::Tools::SceneHost& host, const std::pair<double, double>& place) {
  IKxMapEngine& engine = host.Engine();
  KxMapAnnotationParams params = engine.GetDefaultAnnotationParams(host.View(), "city_annotations.city");
  params.SetAnnotationType(eKxMapAnnotationType_ScreenText).SetStyle("screen_icon").SetAnnotationLayer(eKxMapLayer(3));
  params.SetText(kPinName).SetTextY(-int(kPinSize)).SetTextColor(0, 0, 0, 255).SetOutlineColor(255, 255, 255, 255);
  params.SetIconWidth(kPinSize).SetIconHeight(kPinSize).SetIconX(kPinSize / 2).SetIconY(kPinSize / 2);
  params.SetLatitudeLongitude(place.first, place.second);
  const std::vector<unsigned char> white(2 * 2 * 4, 255);
  return engine.CreateAnnotation(host.View(), params, engine.AddAnnotationGraphic(white.data(), 2, 2), nullptr);
}

bool Complete(Kx::Tools::SceneHost& host) {
  IKxMapEngine::EngineState state;
  return host.Engine().GetViewState(host.View(), state) && state.m_sceneComplete;
}

// `frames` more frames, each reporting the scene complete, with no glyph
// clear, no label rebuilt and no glyph refused a cell among them.
void ExpectStandsComplete(Kx::Tools::SceneHost& host, int frames) {
  Kx::Test::TopicLevelScope canvas("KxMapCanvas", Kx::Foundation::LogLevel_Info);
  Kx::Test::TopicLevelScope builder("KxMapTileBuilder", Kx::Foundation::LogLevel_Info);
  Kx::Test::TopicLevelScope atlas("KxMapGlyphBucket", Kx::Foundation::LogLevel_Error);
  Kx::Test::TopicLevelScope glyphs("KxMapGlyphServer", Kx::Foundation::LogLevel_Error);
  Kx::Test::LogCapture log;
  int incomplete = 0;
  for (int frame = 0; frame < frames; ++frame) {
    host.Frame();
    if (!Complete(host)) ++incomplete;
  }
  EXPECT_EQ(incomplete, 0) << "of " << frames << " frames";
  EXPECT_EQ(log.Count("Clearing label data to recover glyph slots."), 0u);
  EXPECT_EQ(log.Count("Rebuilding "), 0u) << "labels rebuilt";
  EXPECT_EQ(log.Count("failed to allocate new glyph"), 0u) << "glyphs refused";
}

// Pixels of the picture that are not the ground: the labels' ink.
size_t Ink(const RgbaImage& image) {
  size_t count = 0;
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      if (image.pixels[i + c] != Kx::Test::kGround[c]) {
        ++count;
        break;
      }
    }
  }
  return count;
}

// Dark pixels in the middle of the picture: the pin's name.
size_t PinInk(const RgbaImage& image) {
  size_t count = 0;
  for (uint32_t y = image.height / 2 - kPinSize * 2; y < image.height / 2 + kPinSize * 2; ++y) {
    for (uint32_t x = image.width / 2 - kPinSize * 2; x < image.width / 2 + kPinSize * 2; ++x) {
      if (image.At(x, y)[0] < 80) ++count;
    }
  }
  return count;
}

class GlyphShortageScene : public ::testing::Test {
 protected:
  explicit GlyphShortageScene(bool placeIcons = false) : m_service(placeIcons) {}
  void SetUp() override { ASSERT_TRUE(m_service.Start()); }
  // The service's view at kWest by an engine whose atlas has `cells` cells.
  Kx::Tools::RenderOptions Options(unsigned cells) const {
    return Kx::Test::NamedTilesOptions(m_service, cells, kWest.first, kWest.second);
  }

  NamedTilesService m_service;
};

// The same scenes whose places are regions' flat labels, or towns' icons
// with their names.
class GlyphShortageSceneOfPlaces : public GlyphShortageScene, public ::testing::WithParamInterface<bool> {
 protected:
  GlyphShortageSceneOfPlaces() : GlyphShortageScene(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(Places, GlyphShortageSceneOfPlaces, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "TownIcons" : "RegionLabels");
                         });

// A settled view whose label glyphs are all released, here by the host's
// event as a shortage does: the frame of the clear leaves every cell free,
// no frame reports the scene complete until the labels are back, and then
// it draws what it drew before.
TEST_P(GlyphShortageSceneOfPlaces, AfterAClearTheLabelsComeBackBeforeTheSceneCompletes) {
  const Kx::Tools::RenderOptions options = Options(64);
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenNamedTiles(host, options));
  const RgbaImage before = host.Read();
  ASSERT_GT(Ink(before), 500u) << "the view shows labels";
  const int freeCells = Kx::Test::FreeGlyphCells(host);

  ASSERT_TRUE(host.Engine().Notify(host.View(), IKxMapEngine::eEvent_RecoverGlyphs));
  EXPECT_FALSE(Complete(host));
  int freed = freeCells;
  for (int frame = 0; frame < 10 && freed == freeCells; ++frame) {
    host.Frame();
    freed = Kx::Test::FreeGlyphCells(host);
  }
  EXPECT_EQ(freed, 64) << "the clear released every label's glyphs";
  EXPECT_FALSE(Complete(host));
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  Kx::Test::ExpectImagesMatch(host.Read(), before, "glyph-clear", 0, 0.0);
  EXPECT_EQ(Kx::Test::FreeGlyphCells(host), freeCells) << "the same glyphs, found again in their cells";
}

// With its scale bar the view needs 59 of the 64 cells: the atlas stays
// short after the clear that loading brought. Panning east over tiles of
// new characters, the tiles left behind keep their glyphs and the new ones
// find no cells. No frame on the way places a name twice. Standing still,
// the view draws every label a fresh engine draws of the same place, and
// settles.
TEST_P(GlyphShortageSceneOfPlaces, AfterAPanThatFilledTheAtlasTheViewDrawsWhatAFreshEngineDraws) {
  const Kx::Tools::RenderOptions options = Options(64);
  RgbaImage after;
  {
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(Kx::Test::OpenNamedTiles(host, options, true));
    ASSERT_LT(Kx::Test::FreeGlyphCells(host), 8) << "the atlas stays short";
    constexpr int kPanFrames = 150;
    Kx::Test::PlacedCopiesWatch watch;
    for (int frame = 1; frame <= kPanFrames; ++frame) {
      const double t = double(frame) / kPanFrames;
      host.Engine().LookAt(host.View(), kWest.first + (kEast.first - kWest.first) * t,
                           kWest.second + (kEast.second - kWest.second) * t, 0);
      host.Frame();
      watch.Look(*host.Canvas());
    }
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host, watch));
    EXPECT_TRUE(watch.OneCopyAtATime(1.0f / 30));
    after = host.Read();
    // Another 120 frames: the picture was final.
    for (int frame = 0; frame < 120; ++frame) host.Frame();
    EXPECT_TRUE(Complete(host));
    Kx::Test::ExpectImagesMatch(host.Read(), after, "glyph-pan-final", 0, 0.0);
  }
  const RgbaImage fresh = Kx::Test::FreshPicture(options, kEast.first, kEast.second, true);
  ASSERT_FALSE(fresh.pixels.empty());
  // The same labels in the same places: a glyph that took another cell may
  // round differently at a few anti-aliased edges, while a label missing
  // differs in hundreds of pixels.
  Kx::Test::ExpectImagesMatch(after, fresh, "glyph-pan", 8, 0.0005);
}

// The six tiles in view need 54 cells of an atlas of 16: the labels that
// fit are drawn, the view settles, and no clear repeats while it stands.
TEST_P(GlyphShortageSceneOfPlaces, AViewThatAloneNeedsMoreCellsThanTheAtlasHasDrawsWhatFitsAndSettles) {
  const Kx::Tools::RenderOptions options = Options(16);
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenNamedTiles(host, options));
  EXPECT_LT(Kx::Test::FreeGlyphCells(host), 8) << "the atlas runs short";
  const RgbaImage settled = host.Read();
  EXPECT_GT(Ink(settled), 100u) << "the labels that fit are drawn";

  ExpectStandsComplete(host, 300);
  Kx::Test::ExpectImagesMatch(host.Read(), settled, "glyph-too-few-cells", 0, 0.0);
}

// The six tiles need 54 cells of an atlas of 16: which names get the cells
// is not left to the order in which the tiles arrive. Fresh engines of the
// scene draw the same names.
TEST_P(GlyphShortageSceneOfPlaces, FreshEnginesWhoseAtlasRunsShortDrawTheSameNames) {
  const Kx::Tools::RenderOptions options = Options(16);
  const RgbaImage first = Kx::Test::FreshPicture(options, kWest.first, kWest.second);
  ASSERT_FALSE(first.pixels.empty());
  EXPECT_GT(Ink(first), 100u) << "the labels that fit are drawn";
  for (int engine = 1; engine < 4; ++engine) {
    const RgbaImage fresh = Kx::Test::FreshPicture(options, kWest.first, kWest.second);
    ASSERT_FALSE(fresh.pixels.empty());
    // A glyph in another cell may round differently at a few anti-aliased
    // edges; another name differs in hundreds of pixels.
    Kx::Test::ExpectImagesMatch(fresh, first, "glyph-short-fresh-" + std::to_string(engine), 8, 0.0005);
  }
}

// Every tile names one street and one place in twelve letters of its own,
// seen with the scale bar, whose label takes five cells: in an atlas of 16
// no name can ever fit, in one of 64 the names of two of the six tiles in
// view fit. Both views settle: the names that fit are drawn, those that
// cannot are not asked for again, and the picture stands.
TEST_P(GlyphShortageSceneOfPlaces, NamesThatCanNeverFitAreNotAskedForAgainAndTheViewSettles) {
  NamedTilesService::Names names;
  names.streets = 1;
  names.streetLetters = 12;
  names.placeLetters = 12;
  NamedTilesService service(GetParam(), names);
  ASSERT_TRUE(service.Start());
  size_t ink[2] = {0, 0};
  for (const unsigned cells : {16u, 64u}) {
    SCOPED_TRACE(std::to_string(cells) + " cells");
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(Kx::Test::OpenNamedTiles(host, Kx::Test::NamedTilesOptions(service, cells, kWest.first, kWest.second),
                                         true));
    const RgbaImage settled = host.Read();
    ink[cells == 64] = Ink(settled);
    ExpectStandsComplete(host, 240);
    Kx::Test::ExpectImagesMatch(host.Read(), settled, "glyph-never-fit-" + std::to_string(cells), 0, 0.0);
  }
  EXPECT_GT(ink[1], ink[0] + 2000) << "the names that fit are drawn";
}

// Every tile names a street and a place in twelve letters of its own. The
// view jumps three tiles east, to four tiles of new names, whose names need
// more cells than are free, though eight are: names that find no room are
// refused while the tiles left behind hold theirs. Those tiles give their
// glyphs back without a clear of the labels shown, and the view draws what
// a fresh engine draws there.
TEST_F(GlyphShortageScene, TilesTheViewLeftGiveBackTheGlyphsItsNewNamesNeedWithoutAClear) {
  NamedTilesService::Names names;
  names.streets = 1;
  names.streetLetters = 12;
  names.placeLetters = 12;
  NamedTilesService service(false, names);
  ASSERT_TRUE(service.Start());
  const Kx::Tools::RenderOptions options = Kx::Test::NamedTilesOptions(service, 256, kWest.first, kWest.second);
  RgbaImage after;
  {
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(Kx::Test::OpenNamedTiles(host, options));
    // Room for the names of one new tile, and eight cells more.
    const auto held = Kx::Test::HoldFreeGlyphCells(host, 24 + 8);
    Kx::Test::TopicLevelScope canvas("KxMapCanvas", Kx::Foundation::LogLevel_Info);
    Kx::Test::LogCapture log;
    host.Engine().LookAt(host.View(), kNear.first, kNear.second, 0);
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    after = host.Read();
    EXPECT_EQ(log.Count("Clearing label data to recover glyph slots."), 0u);
  }
  const RgbaImage fresh = Kx::Test::FreshPicture(options, kNear.first, kNear.second);
  ASSERT_FALSE(fresh.pixels.empty());
  Kx::Test::ExpectImagesMatch(after, fresh, "glyph-left-tiles", 8, 0.0005);
}

// One engine of 16 atlas cells and four views side by side, each over a
// tile that names one place and nothing else. W's and Z's names take 7
// cells; X's name needs 10 of the 9 free and is refused. Y shows X's first
// letter, and Z goes: 9 cells are free, as at the refusal, and X's name now
// lacks 9 glyphs. It is asked again and drawn.
TEST_F(GlyphShortageScene, ARefusedNameIsDrawnOnceTheAtlasCouldHoldItThoughNoMoreCellsAreFree) {
  NamedTilesService::Names names;
  const unsigned row = 6355;
  const unsigned columns[] = {2639, 2649, 2659, 2669};  // W, Z, X, Y: no view sees another's tile
  const char* const places[] = {"stuvwx", "m", "ABCDEFGHIJ", "A"};
  for (int i = 0; i < 4; ++i) names.places[{row, columns[i]}] = places[i];
  NamedTilesService service(false, names);
  ASSERT_TRUE(service.Start());
  const auto placeOf = [&](int i) { return NamedTilesService::Place(14, row + 0.5, columns[i] + 0.5); };
  Kx::Tools::RenderOptions options = Kx::Test::NamedTilesOptions(service, 16, placeOf(0).first, placeOf(0).second);
  const unsigned width = options.width / 4;
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenNamedTiles(host, options));
  IKxMapEngine& engine = host.Engine();
  engine.ResizeView(host.View(), 0, 0, width, options.height);
  std::vector<const IKxMapEngine::View*> views{host.View()};
  unsigned frames = 0;
  // Shows place i in the i-th quarter of the target, and loads every view.
  const auto show = [&](int i) {
    const IKxMapEngine::View* view =
        engine.CreateView(host.Conf(), *options.zoom, i * width, 0, width, options.height, 160, 1);
    engine.SetTransitionTime(view, 0);
    engine.LookAt(view, placeOf(i).first, placeOf(i).second, 0);
    views.push_back(view);
    return view;
  };
  const auto quarterInk = [&](int i) { return Ink(Kx::Test::Columns(host.Read(), i * width, width)); };
  const IKxMapEngine::View* z = show(1);
  ASSERT_TRUE(Kx::Test::FramesUntilComplete(host, views, frames));
  ASSERT_EQ(Kx::Test::FreeGlyphCells(host), 9);
  show(2);
  ASSERT_TRUE(Kx::Test::FramesUntilComplete(host, views, frames));
  ASSERT_EQ(quarterInk(2), 0u) << "X's name is refused";
  show(3);
  ASSERT_TRUE(Kx::Test::FramesUntilComplete(host, views, frames));
  ASSERT_GT(quarterInk(3), 0u);
  ASSERT_EQ(Kx::Test::FreeGlyphCells(host), 8);

  ASSERT_TRUE(engine.DeleteView(z));
  views.erase(views.begin() + 1);
  ASSERT_TRUE(Kx::Test::FramesUntilComplete(host, views, frames));
  EXPECT_GT(quarterInk(2), 100u) << "X's name is drawn";
}

// A clear that waits for its frame, for a scale label refused cells, stays
// due when cells come free before that frame: its picture is not final.
TEST_F(GlyphShortageScene, AClearThatIsDueStaysDueWhenCellsComeFreeBeforeItsFrame) {
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenNamedTiles(host, Options(16), true));
  auto& engine = static_cast<KxMapEngine&>(host.Engine());
  // A clear now: the next may come only frames later.
  ASSERT_TRUE(engine.Notify(host.View(), IKxMapEngine::eEvent_RecoverGlyphs));
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  const std::shared_ptr<KxMapScale> scale = host.Canvas()->GetMapScale();
  const std::vector<std::shared_ptr<KxMapGlyph>> held = Kx::Test::HoldFreeGlyphCells(host);
  ASSERT_TRUE(engine.SetBool(host.View(), IKxMapEngine::eParameterBool_EnglishUnits, false));
  for (int frame = 0; frame < 10 && !scale->LabelRefused(); ++frame) host.Frame();
  ASSERT_TRUE(scale->LabelRefused());
  ASSERT_TRUE(engine.PictureCannotBeFinal()) << "the clear is due";
  engine.CheckGlyphSlotCount(16);
  EXPECT_TRUE(engine.PictureCannotBeFinal()) << "still due";
}

// After a clear, a shortage a clear would mend (the scale label refused
// cells) clears again a second of the host's clock later, at 10 frames a
// second as at 30: not 60 frames later.
TEST_F(GlyphShortageScene, AShortageClearsAgainASecondAfterTheLastClearAtAnyFrameRate) {
  for (const int rate : {30, 10}) {
    SCOPED_TRACE(testing::Message() << rate << " frames a second");
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(Kx::Test::OpenNamedTiles(host, Options(16), true));
    auto& engine = static_cast<KxMapEngine&>(host.Engine());
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    Kx::Test::TopicLevelScope info("KxMapCanvas", Kx::Foundation::LogLevel_Info);
    Kx::Test::LogCapture log;
    const auto clears = [&log] { return log.Count("Clearing label data to recover glyph slots."); };
    const float dt = 1.0f / rate;
    ASSERT_TRUE(engine.Notify(host.View(), IKxMapEngine::eEvent_RecoverGlyphs));
    host.Frame(dt);
    ASSERT_EQ(1u, clears());
    // The labels back, then every free cell taken and the scale label asks
    // for new ones.
    double seconds = 0.0;
    const auto frame = [&] {
      host.Frame(dt);
      seconds += dt;
    };
    while (!Complete(host) && seconds < 10.0) frame();
    const std::vector<std::shared_ptr<KxMapGlyph>> held = Kx::Test::HoldFreeGlyphCells(host);
    ASSERT_TRUE(engine.SetBool(host.View(), IKxMapEngine::eParameterBool_EnglishUnits, false));
    while (clears() == 1 && seconds < 10.0) frame();
    EXPECT_EQ(2u, clears());
    EXPECT_GE(seconds, 1.0 - dt - 1e-3);
    // A second, and the frames the views' labels take to build again.
    EXPECT_LT(seconds, 3.0);
  }
}

// The host adds a pin while every free cell is taken: its name is refused
// cells and the pin is drawn without it. Once cells are free again, the
// name is drawn, as a fresh engine draws the same pin.
TEST_F(GlyphShortageScene, AHostsPinRefusedCellsForItsNameGetsThemOnceFree) {
  Kx::Tools::SceneHost fresh;
  ASSERT_TRUE(Kx::Test::OpenNamedTiles(fresh, Options(64)));
  fresh.Engine().SetBool(fresh.View(), IKxMapEngine::eParameterBool_ShowScreenAnnotations, true);
  ASSERT_TRUE(AddPin(fresh, kWest));
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(fresh));
  const RgbaImage expected = fresh.Read();
  ASSERT_GT(PinInk(expected), 50u) << "a fresh engine draws the pin's name";

  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenNamedTiles(host, Options(64)));
  host.Engine().SetBool(host.View(), IKxMapEngine::eParameterBool_ShowScreenAnnotations, true);
  {
    const auto held = Kx::Test::HoldFreeGlyphCells(host);
    ASSERT_EQ(Kx::Test::FreeGlyphCells(host), 0);
    ASSERT_TRUE(AddPin(host, kWest));
    host.Frame();
    EXPECT_EQ(PinInk(host.Read()), 0u) << "the name found no cell";
  }
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  Kx::Test::ExpectImagesMatch(host.Read(), expected, "glyph-pin-name", 8, 0.0005);
}

// In that view, its atlas full, zoomed out a little in metres rather than
// feet: the scale bar's new label finds no free cell. It is asked for again
// until a clear frees the cells of the tiles' labels, and the view settles
// with the label and the bar of the new scale together.
TEST_F(GlyphShortageScene, AScaleLabelRefusedCellsGetsThemAndTheViewSettles) {
  const Kx::Tools::RenderOptions options = Options(16);
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenNamedTiles(host, options, true));
  const std::shared_ptr<KxMapScale> scale = host.Canvas()->GetMapScale();
  ASSERT_TRUE(scale);
  const std::string feet = scale->GetLabel();
  ASSERT_NE(feet.find(" ft"), std::string::npos) << feet;
  // The cells the view's labels left are taken too.
  const std::vector<std::shared_ptr<KxMapGlyph>> held = Kx::Test::HoldFreeGlyphCells(host);
  ASSERT_EQ(Kx::Test::FreeGlyphCells(host), 0);

  ASSERT_TRUE(host.Engine().SetBool(host.View(), IKxMapEngine::eParameterBool_EnglishUnits, false));
  ASSERT_TRUE(host.Engine().SetZoomLevel(host.View(), 3.2f));
  bool refused = false;
  for (int frame = 0; frame < 30 && !refused; ++frame) {
    host.Frame();
    refused = scale->LabelRefused();
  }
  EXPECT_TRUE(refused) << "the atlas had no cell for the new label";
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  EXPECT_FALSE(scale->LabelWaiting());
  const KxMapCamera& camera = host.Canvas()->CameraManager()->GetMasterCamera();
  const KxMapScale::Bar bar = KxMapScale::CalcBar(
      static_cast<float>(camera.GetMetersHorizontal()) * 200 / camera.GetScreenSize()[0], 200, false);
  EXPECT_EQ(scale->GetLabel(), bar.label);
  EXPECT_NEAR(scale->GetBarWidth(), bar.width, 2.0);
  ExpectStandsComplete(host, 200);
}

}  // namespace
