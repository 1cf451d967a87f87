// Glyph halos: the separable tent blur against the full convolution it replaces.
#include <benchmark/benchmark.h>

#include "RenderEngine/Gpu/KxImageFilters.h"

namespace {

// A solid upright bar on an empty ground stands in for a glyph: at side 64 it fills rows 16 to 47
// and columns 21 to 41.
std::shared_ptr<KxBitmap> Glyph(uint32_t side) {
  std::vector<uint8_t> bytes(size_t(side) * side * 2, 0);
  for (uint32_t y = side / 4; y < 3 * side / 4; ++y) {
    for (uint32_t x = side / 3; x < 2 * side / 3; ++x) {
      // Two bytes per pixel, luminance then alpha: only alpha is set, so the bar's luminance stays
      // 0.
      bytes[(size_t(y) * side + x) * 2 + 1] = 255;
    }
  }
  return std::make_shared<KxBitmap>(bytes.data(), uint32_t(bytes.size()), side, side,
                                    Kx::Graphics::eColorFormat_LuminanceAlpha, std::vector<uint32_t>{0});
}

void BM_HaloSeparable(benchmark::State& state) {
  const auto glyph = Glyph(64);
  const uint32_t window = uint32_t(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(KxGenerateHaloBackground(*glyph, window));
  }
}
BENCHMARK(BM_HaloSeparable)->Arg(5)->Arg(9)->Arg(15);

void BM_HaloConvolution(benchmark::State& state) {
  const auto glyph = Glyph(64);
  const uint32_t window = uint32_t(state.range(0));
  // Built before the loop, so the timing leaves the kernel out. It is window by window: 25 weights
  // at 5, 225 at 15.
  const auto kernel = KxGenerateKernel(window, window, Kx::Graphics::eColorFormat_LuminanceAlpha);
  for (auto _ : state) {
    benchmark::DoNotOptimize(KxConvolve(glyph, kernel));
  }
}
// Keep these windows equal to BM_HaloSeparable's, so the timings compare pair by pair.
BENCHMARK(BM_HaloConvolution)->Arg(5)->Arg(9)->Arg(15);

}  // namespace
