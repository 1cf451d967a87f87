#pragma once
// The GPU program behind a shader program object, for matching the binds a
// recording device saw.
#include "RenderEngine/Renderers/KxMapShdrBase.h"

namespace Kx {
namespace Test {

struct ProgramOf : KxMapShdrBase {
  static Graphics::GpuProgram* Get(const KxMapShdrBase& program) { return (program.*(&ProgramOf::m_program)).get(); }
};

}  // namespace Test
}  // namespace Kx
