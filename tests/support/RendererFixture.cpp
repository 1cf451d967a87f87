/*
 * Puts a recording device between the renderer under test and the target, and brings it to a known
 * state before each picture. SetUp builds the recorder first and the shader pack on it, BeginFrame
 * sets the state and clears, and Picture reads the target back.
 */
#include "support/RendererFixture.h"

#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "support/ImageCompare.h"

namespace Kx {
namespace Test {

using namespace Graphics;

void RendererFixture::SetUp() {
  ShaderFixture::SetUp();
  if (HasFatalFailure()) return;
  m_recorder = MakeRecorder();
  // The base fixture's helpers use m_device, so their calls are recorded too.
  m_device = m_recorder;
  m_shaderPack = std::make_shared<KxMapShaderPack>(nullptr, m_device, m_proxy, false);
}

std::shared_ptr<RecordingGlesDevice> RendererFixture::MakeRecorder() { return std::make_shared<RecordingGlesDevice>(); }

void RendererFixture::TearDown() {
  m_shaderPack.reset();
  m_recorder.reset();
  ShaderFixture::TearDown();
}

void RendererFixture::BeginFrame(const KxMapColor& clear) {
  m_device->Begin();
  m_device->SetScissorTest(true, 0, 0, kWidth, kHeight);
  m_device->SetViewPort(0, 0, kWidth, kHeight);
  m_device->EnableDepthBufferTest(false);
  m_device->SetCullFaceParam(eCullFaceOption_Back);
  m_device->SetBlendParam(true, eBlendFactor_SrcAlpha, eBlendFactor_OneMinusSrcAlpha);
  m_device->ClearFramebuffer(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, clear.a / 255.0f, true);
  // Last, so that the record starts with the test's own calls.
  m_recorder->ClearCalls();
}

Tools::RgbaImage RendererFixture::Picture() { return ReadBack(*m_target); }

}  // namespace Test
}  // namespace Kx
