#pragma once
// The resources a render interface hands out. Each owns its GPU objects and
// deletes them in its destructor, so the last reference must be dropped on
// the rendering thread.
#include <memory>
#include <string>

#include "RenderInterface/RenderTypes.h"

namespace Kx {
namespace Graphics {

class Texture {
 public:
  virtual ~Texture() = default;
};

class SamplerState {
 public:
  virtual ~SamplerState() = default;
};

class FrameBufferOjbect {
 public:
  virtual ~FrameBufferOjbect() = default;
};

class GpuBuffer {
 public:
  virtual ~GpuBuffer() = default;
};

class InputLayout {
 public:
  virtual ~InputLayout() = default;
};

// One value set for a program's uniforms, named by string; Apply uploads the
// values changed since the last upload.
class GpuProgramParam {
 public:
  virtual ~GpuProgramParam() = default;
  virtual void SetInteger(const std::string& name, int value) = 0;
  virtual void SetInteger(const std::string& name, unsigned count, const int* values) = 0;
  virtual void SetFloat(const std::string& name, float value) = 0;
  virtual void SetFloat(const std::string& name, unsigned count, const float* values) = 0;
  virtual void SetMatrix(const std::string& name, unsigned count, const float* values,
                         bool transpose) = 0;
  virtual void Apply() = 0;
};

class GpuProgram {
 public:
  virtual ~GpuProgram() = default;
  virtual std::shared_ptr<GpuProgramParam> CreateParams() = 0;
  // Binds the components to this program's attributes.
  virtual std::shared_ptr<InputLayout> CreateInputLayout(InputComponent* components,
                                                         unsigned count) = 0;
  // The linked program's binary, or empty when it cannot be read back.
  virtual std::shared_ptr<GpuProgramCode> GetProgramCodeCompiled() = 0;
};

}  // namespace Graphics
}  // namespace Kx
