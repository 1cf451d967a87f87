#pragma once
#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "RenderInterface/GLES/GLESGpuProgram.h"

namespace Kx {
namespace Graphics {

// One value set for a program's uniforms. Values are kept as 32-bit words
// and uploaded by Apply only when changed; the changed flags live in the
// program's table, shared by every value set of the program, which must
// outlive this object.
class GLESGpuProgramParam : public GpuProgramParam {
 public:
  GLESGpuProgramParam(GLESGpuProgram::UniformTable* uniforms, GLuint program,
                      const std::shared_ptr<GLESContext>& context, GLESRenderInterface* device,
                      uint32_t dataSize);

  void SetInteger(const std::string& name, int value) override;
  void SetInteger(const std::string& name, unsigned count, const int* values) override;
  void SetFloat(const std::string& name, float value) override;
  void SetFloat(const std::string& name, unsigned count, const float* values) override;
  void SetMatrix(const std::string& name, unsigned count, const float* values,
                 bool transpose) override;
  // Makes the program current and uploads the changed uniforms; nothing,
  // the device noting the refusal, when the program is of another context
  // than the device's.
  void Apply() override;

  const uint32_t* Data() const { return m_data.get(); }

 private:
  // The uniform of that name, or null after an error line naming the setter.
  GLESGpuProgram::GpuParam* Find(const std::string& name, const char* setter);
  // The uniform when count elements fit it, else null after an error line.
  GLESGpuProgram::GpuParam* FindArray(const std::string& name, unsigned count,
                                      const char* setter);
  // Copies count elements' words and marks the uniform changed.
  void Write(GLESGpuProgram::GpuParam& param, unsigned count, const void* values);

  GLESGpuProgram::UniformTable* m_uniforms;
  GLuint m_program;
  const std::shared_ptr<GLESContext> m_context;
  GLESRenderInterface* m_device;
  std::unique_ptr<uint32_t[]> m_data;
};

}  // namespace Graphics
}  // namespace Kx
