// The sky's two costs on the rendering thread: building a view's ephemeris
// with the whole star catalogue (once per view, on the thread that creates
// views: compare with one 16 ms frame), and recolouring the default 10 x 36
// dome once its buffer is on the GPU (once per 60 s of sky time).
#include <benchmark/benchmark.h>

#include <memory>

#include "RenderEngine/Overlays/KxMapEphemeris.h"
#include "RenderEngine/Overlays/KxMapPreethamSkyDome.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "headless/HeadlessGlContext.h"

static void BM_EphemerisConstructor(benchmark::State& state) {
  Kx::Headless::HeadlessGlContext context;
  auto device = std::make_shared<Kx::Graphics::GLESRenderInterface>();
  for (auto _ : state) {
    KxMapEphemeris sky(device, 4.0, 4000);
    benchmark::DoNotOptimize(sky.StarfieldVBO()->Count());
  }
}
BENCHMARK(BM_EphemerisConstructor)->Unit(benchmark::kMicrosecond);

static void BM_SkyDomeUpdate(benchmark::State& state) {
  Kx::Headless::HeadlessGlContext context;
  auto device = std::make_shared<Kx::Graphics::GLESRenderInterface>();
  const KxMapColor ground(0xeb, 0xe6, 0xdc, 0xff);
  KxMapPreethamSkyDome dome(device, ground, 10, 36);
  dome.GetVBO()->Bake();
  double elevation = -0.6;
  for (auto _ : state) {
    dome.Update(ground, 0.4, elevation, 2.0, 0.95);
    elevation = -elevation;  // day and night alternately
  }
}
BENCHMARK(BM_SkyDomeUpdate)->Unit(benchmark::kMicrosecond);
