#include "support/RecordingDeviceFixture.h"

#include "foundation/Topic.h"

namespace Kx {
namespace Test {

void RecordingDeviceFixture::SetUp() {
  GlesDeviceFixture::SetUp();
  if (HasFatalFailure()) return;
  m_recorder = std::make_shared<RecordingGlesDevice>();
  m_device = m_recorder;
  Foundation::Topic("KxMapTexture").SetLevel(Foundation::LogLevel_Info);
  Foundation::Topic("KxMapTextureLoader").SetLevel(Foundation::LogLevel_Info);
  Foundation::Topic("KxMapTextureData").SetLevel(Foundation::LogLevel_Info);
  Foundation::Topic("OpenGLError").SetLevel(Foundation::LogLevel_Error);
  Foundation::Topic("KxGLESRenderInterface").SetLevel(Foundation::LogLevel_Error);
}

void RecordingDeviceFixture::TearDown() {
  m_recorder.reset();
  GlesDeviceFixture::TearDown();
}

}  // namespace Test
}  // namespace Kx
