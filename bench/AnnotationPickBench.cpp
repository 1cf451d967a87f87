// Picking, clearing and removing among 1,000, 4,000 and 16,000 host icons of
// one layer of a 320 x 480 view: icons placed in pixels (Add2DAnnotation) and
// screen icons anchored at places (the "screen_icon" style), laid on a grid
// of 8-pixel cells over the whole view (the larger counts stack several on a
// cell, as a dense cluster of search results does). Screen icons carry
// mixed priorities, as search results do, so their layer's drawing order is
// not the order they were made in.
//   Pick:   GetNearest at the first icon with a 1-pixel radius, as a touch.
//   Clear:  the view's ClearAnnotationLayer of the layer.
//   Remove: the view's RemoveAnnotation of every icon, one at a time, in a
//           shuffled order.
// A pick tests each icon once and looks up the handles of its hits only,
// and clearing or removing an icon finds its handle and its entry without
// a walk, so "per_icon" (the time divided by the icons) should stay nearly
// flat from 1k to 16k.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "foundation/DataPaths.h"
#include "headless/HeadlessGlContext.h"
#include "support/EngineFixture.h"
#include "support/FileResourceProxy.h"
#include "support/ProjectFolders.h"
#include "support/ResourceProxyFactory.h"
#include "support/TempDir.h"

namespace {

using Annotation = IKxMapEngine::Annotation;

constexpr unsigned kWidth = 320;
constexpr unsigned kHeight = 480;
constexpr unsigned kCell = 8;
constexpr unsigned kIconSize = 6;
constexpr eKxMapLayer kLayer = eKxMapLayer(40);

enum Kind { kPixelIcons, kScreenIcons };

// An engine with one view on the headless device.
class Scene {
 public:
  Scene() {
    std::filesystem::copy(Kx::Test::SourceFolder() + "/resources/shaders", m_folder / "shaders",
                          std::filesystem::copy_options::recursive);
    Kx::Test::WriteGlobalTextures(m_folder.Path());
    Kx::Test::WriteViewTextures(m_folder.Path());
    Kx::Foundation::SimpleFileSystem::SetDataStoragePath(m_folder.Path());
    std::shared_ptr<Kx::Graphics::RenderInterface> device = std::make_shared<Kx::Graphics::GLESRenderInterface>();
    std::shared_ptr<IKxMapProxyFactory> sources = std::make_shared<Kx::Tools::ResourceProxyFactory>(
        std::make_shared<Kx::Tools::FileResourceProxy>(m_folder.Path()));
    engine = std::dynamic_pointer_cast<KxMapEngine>(IKxMapEngine::CreateMapEngine(device, sources, nullptr));
    if (!engine) return;
    view = engine->CreateView(engine->GetDefaultConfig(), 0, 0, kWidth, kHeight, 160, 1);
    if (!view) return;
    canvas = engine->ViewIdToCanvas(view);
    engine->Update(0.1f);
    const unsigned char white[4] = {255, 255, 255, 255};
    m_graphic = engine->AddAnnotationGraphic(white, 1, 1);
    m_screenParams = engine->GetDefaultAnnotationParams(view, "poi_annotations.default");
    m_screenParams.SetAnnotationType(eKxMapAnnotationType_ScreenIcon).SetStyle("screen_icon").SetText("");
    m_screenParams.SetAnnotationLayer(kLayer).SetIconWidth(kIconSize).SetIconHeight(kIconSize);
    m_screenParams.SetIconX(kIconSize / 2).SetIconY(kIconSize / 2);
    for (unsigned y = kCell / 2; y < kHeight; y += kCell) {
      for (unsigned x = kCell / 2; x < kWidth; x += kCell) {
        const auto ground = engine->GetLatLon(view, x, y);
        if (ground) m_cells.push_back({x, y, ground->Latitude(), ground->Longitude()});
      }
    }
  }

  bool Ready() const { return canvas && m_graphic && !m_cells.empty(); }

  // `count` icons of the kind on the layer, filed by the next frame.
  std::vector<const Annotation*> AddIcons(Kind kind, size_t count) {
    std::vector<const Annotation*> icons;
    icons.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const Cell& cell = m_cells[i % m_cells.size()];
      if (kind == kPixelIcons) {
        icons.push_back(engine->Add2DAnnotation(view, kLayer, m_graphic, cell.x - kIconSize / 2,
                                                cell.y - kIconSize / 2, kIconSize, kIconSize));
      } else {
        KxMapAnnotationParams params = m_screenParams;
        params.SetLatitudeLongitude(cell.latitude, cell.longitude).SetPriorityBias(double((i * 7919) % 101));
        icons.push_back(engine->CreateAnnotation(view, params, m_graphic, nullptr));
      }
    }
    engine->Update(0.01f);
    return icons;
  }

  // The pixel at the middle of the first icon.
  unsigned FirstX() const { return m_cells.front().x; }
  unsigned FirstY() const { return m_cells.front().y; }

  Kx::Headless::HeadlessGlContext context;
  std::shared_ptr<KxMapEngine> engine;
  const IKxMapEngine::View* view = nullptr;
  std::shared_ptr<KxMapCanvas> canvas;

 private:
  struct Cell {
    unsigned x, y;
    double latitude, longitude;
  };
  Kx::Test::TempDir m_folder;
  std::shared_ptr<IKxMapEngine::Graphic> m_graphic;
  KxMapAnnotationParams m_screenParams{nullptr, "", 0};
  std::vector<Cell> m_cells;
};

void PerIcon(benchmark::State& state) {
  state.counters["per_icon"] = benchmark::Counter(
      double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Pick(benchmark::State& state, Kind kind) {
  Scene scene;
  if (!scene.Ready()) {
    state.SkipWithError("no view");
    return;
  }
  const auto icons = scene.AddIcons(kind, size_t(state.range(0)));
  size_t hits = 0;
  for (auto _ : state) {
    const auto results = scene.engine->GetNearest(scene.view, scene.FirstX(), scene.FirstY(), 1);
    for (const auto& result : results) hits += result.m_annotation == icons.front();
  }
  if (hits != state.iterations()) state.SkipWithError("the pick missed the first icon");
  PerIcon(state);
}

void BM_Clear(benchmark::State& state, Kind kind) {
  Scene scene;
  if (!scene.Ready()) {
    state.SkipWithError("no view");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    scene.AddIcons(kind, size_t(state.range(0)));
    state.ResumeTiming();
    scene.canvas->ClearAnnotationLayer(kLayer);
  }
  PerIcon(state);
}

void BM_Remove(benchmark::State& state, Kind kind) {
  Scene scene;
  if (!scene.Ready()) {
    state.SkipWithError("no view");
    return;
  }
  std::mt19937 order(1);
  for (auto _ : state) {
    state.PauseTiming();
    auto icons = scene.AddIcons(kind, size_t(state.range(0)));
    std::shuffle(icons.begin(), icons.end(), order);
    state.ResumeTiming();
    for (const Annotation* icon : icons) scene.canvas->RemoveAnnotation(icon);
  }
  PerIcon(state);
}

void IconCounts(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Pick, pixel_icons, kPixelIcons)->Apply(IconCounts);
BENCHMARK_CAPTURE(BM_Pick, screen_icons, kScreenIcons)->Apply(IconCounts);
BENCHMARK_CAPTURE(BM_Clear, pixel_icons, kPixelIcons)->Apply(IconCounts);
BENCHMARK_CAPTURE(BM_Clear, screen_icons, kScreenIcons)->Apply(IconCounts);
BENCHMARK_CAPTURE(BM_Remove, pixel_icons, kPixelIcons)->Apply(IconCounts);
BENCHMARK_CAPTURE(BM_Remove, screen_icons, kScreenIcons)->Apply(IconCounts);

}  // namespace
