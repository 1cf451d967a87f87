#pragma once
#include <GLES2/gl2.h>

#include <cstdint>
#include <map>
#include <string>

#include "RenderInterface/GpuResources.h"

namespace Kx {
namespace Graphics {

class GLESContext;
class GLESRenderInterface;

// A linked GL program of one context with the table of its active uniforms.
class GLESGpuProgram : public GpuProgram {
 public:
  // One active uniform; its values live in a parameter set's block of
  // 32-bit words from dataOffset on.
  struct GpuParam {
    std::string name;
    GLint location = -1;
    GLenum type = 0;
    uint32_t componentCount = 0;  // words per element
    GLint array_size = 1;
    uint32_t dataOffset = 0;
    bool changed = true;  // to be uploaded at the next Apply
  };
  using UniformTable = std::map<std::string, GpuParam>;

  // Compiles and links the code; failures are appended to errors and the
  // program object is kept all the same.
  GLESGpuProgram(GLESRenderInterface* device, const std::shared_ptr<GLESContext>& context,
                 const GpuProgramCode& code, std::string& errors);
  ~GLESGpuProgram() override;

  std::shared_ptr<GpuProgramParam> CreateParams() override;
  std::shared_ptr<InputLayout> CreateInputLayout(InputComponent* components,
                                                 unsigned count) override;
  std::shared_ptr<GpuProgramCode> GetProgramCodeCompiled() override;

  // After a switch from another program every value is uploaded again.
  void MarkUniformsChanged();

  // Words of uniform data a parameter set needs.
  static uint32_t GetComponentCount(GLenum type);

  GLESRenderInterface* m_device;
  const std::shared_ptr<GLESContext> m_context;
  UniformTable m_uniforms;
  uint32_t m_dataSize = 0;
  GLuint m_program = 0;  // 0 when the code kind is not supported

 private:
  void BuildFromSource(const GpuProgramCode& code, std::string& errors);
  // False when the blob was refused and no program object was made.
  bool BuildFromBinary(const GpuProgramCode& code, std::string& errors);
  void AppendProgramLog(std::string& errors);
  void BuildUniformTable();
};

}  // namespace Graphics
}  // namespace Kx
