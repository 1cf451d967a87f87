#pragma once
// What every shader program shares, whatever its fog and alpha-test
// variant: the shader file names, the vertex attributes, and the GPU
// program with its uniform set and input layout. Created without GPU work;
// loaded on the rendering thread at its first StartUsing.
//
// A program whose files are missing or fail to build stays unloaded: it
// binds no program (so a stray draw goes nowhere), its setters do nothing
// and it does not draw. The load is tried once in each GL context: a
// program built in a context the device has left is built again at its
// next use.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "url/KxMapResource.h"
#include "RenderInterface/RenderTypes.h"
#include "foundation/Math/Matrix.h"

class IKxMapResourceProxy;
class KxMapColor;
class KxMapTexture;

namespace Kx {
namespace Graphics {
class GpuBuffer;
class GpuProgram;
class GpuProgramParam;
class InputLayout;
class RenderInterface;
}  // namespace Graphics
}  // namespace Kx

class KxMapShdrBase {
 public:
  KxMapShdrBase(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface);
  virtual ~KxMapShdrBase();
  KxMapShdrBase(const KxMapShdrBase&) = delete;
  KxMapShdrBase& operator=(const KxMapShdrBase&) = delete;

  // Loads the program and makes its input layout.
  virtual void Init();
  // Builds the program from the first kind of code the device takes whose
  // files exist; a program binary the driver refuses falls back to the
  // sources. A build from source saves the driver's binary. Sources come
  // from the resource folder; program binaries are kept in the storage
  // folder, saved and read there.
  void Load(const std::string& vertexName, const std::string& fragmentName);
  // Writes a program binary file below the storage folder (making its
  // folders), through a temporary file renamed into place; failures are
  // logged. Without a storage folder nothing is kept.
  void Save(const std::string& name, const std::shared_ptr<unsigned char[]>& bytes,
            unsigned length);
  // Reads one resource synchronously; empty when it cannot be read.
  KxMapResource Fetch(const std::string& name);
  // Reads a file Save wrote; empty when there is none.
  static KxMapResource FetchSaved(const std::string& name);
  static std::string GetShaderExtension(Kx::Graphics::eGpuProgramType type);

  void SetInputComponents(const Kx::Graphics::InputComponent* components, unsigned count);

  // Loads the program at its first use, then binds it and its layout.
  void StartUsing();
  void StopUsing() {}

  void SetProjection(const Kx::math::Matrix<float>& matrix);
  void SetModelView(const Kx::math::Matrix<float>& matrix);
  void SetBufferObject(const std::shared_ptr<Kx::Graphics::GpuBuffer>& buffer);

  bool IsLoaded() const { return m_program != nullptr && m_params != nullptr; }
  // Whether the program was needed and could not be built: it never draws.
  bool LoadFailed() const { return m_loadAttempted && !IsLoaded(); }
  const std::shared_ptr<Kx::Graphics::GpuProgramParam>& GetParams() const { return m_params; }
  const std::shared_ptr<Kx::Graphics::RenderInterface>& GetRenderInterface() const {
    return m_renderInterface;
  }
  const std::string& GetVertexProgramName() const { return m_vertexProgramName; }
  const std::string& GetFragmentProgramName() const { return m_fragmentProgramName; }
  const std::vector<Kx::Graphics::InputComponent>& GetInputComponents() const {
    return m_inputComponents;
  }

 protected:
  void SetShaderNames(const std::string& vertexName, const std::string& fragmentName);
  // Sets one float or integer uniform of a loaded program.
  void SetFloatUniform(const std::string& name, float value);
  void SetIntegerUniform(const std::string& name, int value);
  // The colour as four floats, each byte / 255.
  void SetColorUniform(const std::string& name, const KxMapColor& color);
  // The texture on the unit with its matrix and "tex_unif" = unit.
  void SetTextureUniforms(const std::shared_ptr<KxMapTexture>& texture, unsigned unit);
  // Binds the texture's GPU texture to the unit and sets the sampler uniform.
  void BindTextureUnit(const std::shared_ptr<KxMapTexture>& texture, const std::string& samplerName,
                       unsigned unit);
  // Draws through the device once the program's uniforms are applied.
  void Draw(Kx::Graphics::ePrimitiveTopology topology, unsigned first, unsigned count,
            bool indexed);

  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<Kx::Graphics::GpuProgramParam> m_params;
  std::string m_vertexProgramName;
  std::string m_fragmentProgramName;
  std::shared_ptr<IKxMapResourceProxy> m_resourceProxy;
  std::shared_ptr<Kx::Graphics::GpuProgram> m_program;
  std::shared_ptr<Kx::Graphics::InputLayout> m_inputLayout;
  std::vector<Kx::Graphics::InputComponent> m_inputComponents;

 private:
  // Fills code with the files of one kind; false when they are missing.
  bool FetchCode(Kx::Graphics::eGpuProgramType type, const std::string& vertexName,
                 const std::string& fragmentName, Kx::Graphics::GpuProgramCode& code);
  void SaveCompiled(const std::string& vertexName, const std::string& fragmentName);

  bool m_loadAttempted = false;
  // The device's context generation of the load.
  uint64_t m_loadGeneration = 0;
};
