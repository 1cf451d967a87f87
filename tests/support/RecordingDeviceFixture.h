#pragma once
#include <memory>

#include "support/GlesDeviceFixture.h"
#include "support/RecordingGlesDevice.h"

namespace Kx {
namespace Test {

// The device fixture with a recording device, and the texture code's log
// topics open: "KxMapTexture", "KxMapTextureLoader" and "KxMapTextureData" at Info, the device's
// error topics at Error.
class RecordingDeviceFixture : public GlesDeviceFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::shared_ptr<RecordingGlesDevice> m_recorder;
};

}  // namespace Test
}  // namespace Kx
