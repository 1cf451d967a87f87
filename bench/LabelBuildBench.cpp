// Building the labels of a dense tile once their glyphs are in the atlas:
// 400 road names of 12 glyphs along curved 6-point lines, read two ways or
// four ways, and 200 place names. The figure is glyphs placed per second
// (one quad per glyph and copy); four-way line labels should take about
// twice the time of two-way ones, each copy costing the same.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <string>

#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuilder.h"
#include "RenderEngine/Builders/KxMapPointLabelBuilder.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/KxMapLabel.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "headless/HeadlessGlContext.h"
#include "support/PatternGlyphProxy.h"
#include "support/StyleParamsTestUtil.h"
#include "support/TestTiles.h"

namespace {

using LabelList = std::deque<std::shared_ptr<KxMapLabel> >;
using Points = std::deque<Kx::math::Point<3, double> >;

constexpr int kLineLabels = 400;
constexpr int kPointLabels = 200;
constexpr int kGlyphsPerLabel = 12;

// The text of label i: 12 letters, varied so the atlas holds many glyphs.
std::string Text(int i, bool spaced) {
  std::string text;
  for (int k = 0; k < kGlyphsPerLabel; ++k) text += char('a' + (i * 7 + k * 3) % 26);
  if (spaced) text[5] = ' ';
  return text;
}

// A gentle arc of 6 points across a 256 tile, 300 long for a label of 120.
Points CurvedLine(int i) {
  const double x0 = (i * 37) % 200;
  const double y0 = (i * 53) % 256;
  Points points;
  for (int k = 0; k < 6; ++k) {
    const double t = k / 5.0;
    points.emplace_back(x0 + 300 * t, y0 + 30 * std::sin(t * M_PI), 0);
  }
  return points;
}

// The headless device with a glyph atlas over box glyphs, and a tile of the
// built-in view document whose labels' glyphs are all uploaded.
struct LabelScene {
  LabelScene() {
    device = std::make_shared<Kx::Graphics::GLESRenderInterface>();
    renderInterface = device;
    auto conf = std::make_shared<KxMapConf>(configs_default_engine_json);
    conf->SetParam<double>("hardcodes.text.glyph_loads_per_frame", 4096);
    loader = std::make_shared<KxMapTextureLoader>(device, std::make_shared<NullProxyFactory>(), conf);
    glyphServer = std::make_shared<KxMapGlyphServer>(std::make_shared<Kx::Test::PatternGlyphProxy>(), loader, conf);
    loader->Pump();
    if (!glyphServer->GetTexture() || !glyphServer->GetTexture()->IsLoaded()) Fail("the glyph atlas did not load");
    Kx::Test::MergeJson(*tiles.conf, R"({"flat_labels": {
        "default": {"font_size": 10},
        "four": {"font_size": 10, "label_four_ways": true},
        "place": {"style": "flat_point", "font_size": 10}}})");
    tile = tiles.Make(Kx::math::QuadCoord(3u, 5u, 12u), renderInterface);
    tile->MarkRequestedTextZoomLevel(0);
    for (int i = 0; i < kLineLabels; ++i) {
      twoWays->push_back(std::make_shared<KxMapLabel>("flat_labels.default", Text(i, false), CurvedLine(i)));
      fourWays->push_back(std::make_shared<KxMapLabel>("flat_labels.four", Text(i, false), CurvedLine(i)));
    }
    for (int i = 0; i < kPointLabels; ++i) {
      const Points at{{double((i * 41) % 256), double((i * 29) % 256), 0}};
      places->push_back(std::make_shared<KxMapLabel>("flat_labels.place", Text(i, true), at));
    }
    // One builder of each kind requests every glyph; the atlas takes them.
    Line(twoWays);
    Line(fourWays);
    Point(places);
    glyphServer->ProcessQueue();
  }

  [[noreturn]] static void Fail(const std::string& why) {
    std::cerr << "LabelBuildBench: " << why << "\n";
    std::exit(1);
  }

  std::shared_ptr<KxMapFlatLabelBuildData> Data(const std::shared_ptr<LabelList>& labels) const {
    return std::make_shared<KxMapFlatLabelBuildData>(labels, 60.0, 120.0, false, false);
  }
  std::shared_ptr<KxMapFlatLabelBuilder> Line(const std::shared_ptr<LabelList>& labels) {
    return std::make_shared<KxMapFlatLabelBuilder>(renderInterface, tile, glyphServer, Data(labels),
                                                   BoundingBoxDisplayConfig(), tiles.styles);
  }
  std::shared_ptr<KxMapPointLabelBuilder> Point(const std::shared_ptr<LabelList>& labels) {
    return std::make_shared<KxMapPointLabelBuilder>(renderInterface, tile, glyphServer, Data(labels),
                                                    BoundingBoxDisplayConfig(), tiles.styles);
  }

  Kx::Headless::HeadlessGlContext context;
  std::shared_ptr<Kx::Graphics::GLESRenderInterface> device;
  std::weak_ptr<Kx::Graphics::RenderInterface> renderInterface;
  std::shared_ptr<KxMapTextureLoader> loader;
  std::shared_ptr<KxMapGlyphServer> glyphServer;
  Kx::Test::TestTiles tiles;
  std::shared_ptr<KxMapTile> tile;
  std::shared_ptr<LabelList> twoWays = std::make_shared<LabelList>();
  std::shared_ptr<LabelList> fourWays = std::make_shared<LabelList>();
  std::shared_ptr<LabelList> places = std::make_shared<LabelList>();
};

LabelScene& Scene() {
  static LabelScene scene;
  return scene;
}

// Builds with `make` each iteration and counts the glyph quads placed.
template <typename Make>
void Measure(benchmark::State& state, Make make) {
  LabelScene& scene = Scene();
  int64_t glyphs = 0;
  for (auto _ : state) {
    const auto builder = make(scene);
    if (!builder->Build(scene.tile, scene.tiles.styles)) {
      state.SkipWithError("glyphs not loaded");
      return;
    }
    glyphs += builder->Count() / 6;
    benchmark::DoNotOptimize(builder->GetVertices());
  }
  state.counters["glyphs/s"] = benchmark::Counter(double(glyphs), benchmark::Counter::kIsRate);
  state.counters["glyphs/tile"] = double(glyphs) / double(state.iterations());
}

void BM_LineLabelsTwoWays(benchmark::State& state) {
  Measure(state, [](LabelScene& scene) { return scene.Line(scene.twoWays); });
}
BENCHMARK(BM_LineLabelsTwoWays)->Unit(benchmark::kMillisecond);

void BM_LineLabelsFourWays(benchmark::State& state) {
  Measure(state, [](LabelScene& scene) { return scene.Line(scene.fourWays); });
}
BENCHMARK(BM_LineLabelsFourWays)->Unit(benchmark::kMillisecond);

void BM_PointLabels(benchmark::State& state) {
  Measure(state, [](LabelScene& scene) { return scene.Point(scene.places); });
}
BENCHMARK(BM_PointLabels)->Unit(benchmark::kMillisecond);

}  // namespace
