/*
 * Turns the device calls into counts. The drawing overrides pass a description to Note and leave
 * out the real call; Note compares states and binds with the last ones remembered and counts only
 * the changes. Clears reach Note but are not counted.
 */
#include "support/CountingGlesDevice.h"

namespace Kx {
namespace Test {

using namespace Graphics;

void CountingGlesDevice::ClearFramebuffer(float r, float g, float b, float a, bool depth) {
  Note({GlCall::eClear, "ClearFramebuffer", {r, g, b, a, double(depth)}});
}

void CountingGlesDevice::DrawArray(ePrimitiveTopology topology, unsigned base, unsigned count) {
  Note({GlCall::eDraw, "DrawArray", {double(topology), double(base), double(count)}});
}

void CountingGlesDevice::DrawIndexed(ePrimitiveTopology topology, unsigned base, unsigned count) {
  Note({GlCall::eDraw, "DrawIndexed", {double(topology), double(base), double(count)}});
}

void CountingGlesDevice::ReadPixels(unsigned, unsigned, unsigned, unsigned,
                                    std::shared_ptr<std::vector<unsigned char> >) {}

void CountingGlesDevice::Note(GlCall call) {
  switch (call.kind) {
    case GlCall::eDraw:
      ++m_counters.draws;
      break;
    case GlCall::eState: {
      // Begin sets no state, so it must not count as a change.
      if (call.name == "Begin") break;
      std::vector<double>& last = m_lastState[call.name];
      // A setter's first call meets an empty list, so it counts if it has arguments.
      if (last != call.args) ++m_counters.stateChanges;
      last = call.args;
      break;
    }
    case GlCall::eBind: {
      // Textures are remembered per unit, which the call's text names; other binds have one slot
      // per call name.
      const std::string slot = call.name == "BindTexture" ? call.Text() : call.name;
      const void*& last = m_lastBound[slot];
      if (last == call.object) break;
      last = call.object;
      if (call.name == "BindGpuProgram") ++m_counters.programBinds;
      if (call.name == "BindTexture") ++m_counters.textureBinds;
      if (call.name == "BindGpuBuffer") ++m_counters.bufferBinds;
      break;
    }
    default:
      break;
  }
}

}  // namespace Test
}  // namespace Kx
