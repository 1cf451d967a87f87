#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/RecordingGlesDevice.h"

namespace Kx {
namespace Test {

// The GLES device with draws, clears and read-backs skipped (all else real),
// counting the calls instead of recording them: what the engine asks of the
// device without the cost of the driver's rasterising.
class CountingGlesDevice : public RecordingGlesDevice {
 public:
  struct Counters {
    uint64_t draws = 0;
    // State setters whose arguments differ from the same setter's last call.
    uint64_t stateChanges = 0;
    // Binds of another object than the one bound before (per unit for textures).
    uint64_t programBinds = 0;
    uint64_t textureBinds = 0;
    uint64_t bufferBinds = 0;
  };

  const Counters& GetCounters() const { return m_counters; }
  void ResetCounters() { m_counters = Counters(); }

  void ClearFramebuffer(float r, float g, float b, float a, bool depth) override;
  void DrawArray(Graphics::ePrimitiveTopology topology, unsigned base, unsigned count) override;
  void DrawIndexed(Graphics::ePrimitiveTopology topology, unsigned base, unsigned count) override;
  void ReadPixels(unsigned x, unsigned y, unsigned width, unsigned height,
                  std::shared_ptr<std::vector<unsigned char> > pixels) override;

 protected:
  void Note(GlCall call) override;

 private:
  Counters m_counters;
  std::map<std::string, std::vector<double> > m_lastState;
  std::map<std::string, const void*> m_lastBound;
};

}  // namespace Test
}  // namespace Kx
