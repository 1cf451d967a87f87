// Cost of the device's hot path on the headless context: recording state
// that does not change, and the error check after a GL call with the
// "OpenGLError" topic at Error (no line built) and with every call traced
// (tracing on, the topic at Verbose).
#include <benchmark/benchmark.h>

#include "RenderInterface/GLES/KxGL.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "foundation/PlatformLog.h"
#include "foundation/Topic.h"
#include "headless/HeadlessGlContext.h"

using namespace Kx::Graphics;

static void BM_UnchangedStateSetters(benchmark::State& state) {
  Kx::Headless::HeadlessGlContext context;
  GLESRenderInterface device;
  for (auto _ : state) {
    device.SetDepthBufferParam(true, true, eCompareFunction_Less);
    device.SetBlendParam(false, eBlendFactor_One, eBlendFactor_Zero);
    device.SetCullFaceParam(eCullFaceOption_Back);
  }
}
BENCHMARK(BM_UnchangedStateSetters);

static void BM_ErrorCheck(benchmark::State& state) {
  Kx::Headless::HeadlessGlContext context;
  Kx::Foundation::PlatformLog::SetSink([](int, const std::string&, const std::string&) {});
  const auto level = static_cast<Kx::Foundation::LogLevel>(state.range(0));
  Kx::Foundation::Topic("OpenGLError").SetLevel(level);
  Kx::gl::SetCallTracing(level == Kx::Foundation::LogLevel_Verbose);
  for (auto _ : state) Kx::gl::CheckGlCall("glBindBuffer(GL_ARRAY_BUFFER, 0)");
  Kx::gl::SetCallTracing(false);
  Kx::Foundation::PlatformLog::SetSink(nullptr);
}
BENCHMARK(BM_ErrorCheck)->Arg(Kx::Foundation::LogLevel_Error)->Arg(Kx::Foundation::LogLevel_Verbose);
