/*
 * Builds a shader program at its first use and passes uniforms, bindings and draws on to the
 * render interface. StartUsing runs Init, which calls Load to try the device's program types in
 * order and then creates the input layout. FetchCode supplies the bytes, from the resource proxy
 * or from a saved binary, and a successful source build is saved for later runs. m_loadAttempted
 * stops a failed build from being repeated at each use, until the device's context generation
 * changes. m_params is filled by a successful Load, so uniforms can be set only after that.
 */
#include "RenderEngine/Renderers/KxMapShdrBase.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Renderers/KxMapShdrHelper.h"
#include "RenderEngine/Renderers/UniformValues.h"
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"
#include "RenderEngine/Proxy/KxMapShaderData.h"
#include "RenderInterface/RenderInterface.h"
#include "foundation/DataPaths.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::Graphics::eGpuProgramType;
using Kx::Graphics::GpuProgramCode;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapShaderProgram");

namespace {

const char* const kFolder = "shaders/";

// Where Save keeps `name`: below the storage folder, the engine's own; empty
// when the host set no storage folder.
std::string SavedPath(const std::string& name) {
  // The folder and the name are joined as they stand, with no separator put between them.
  const std::string folder = Kx::Foundation::SimpleFileSystem::GetDataStoragePath();
  return folder.empty() ? std::string() : folder + name;
}

// The content of a fetched resource as a NUL-terminated copy.
std::shared_ptr<char[]> TerminatedCopy(const KxMapResource& resource) {
  // One byte more than the resource holds, for the terminator: fetched bytes carry a length and
  // need not end in NUL.
  std::shared_ptr<char[]> text(new char[resource.length + 1]);
  std::memcpy(text.get(), resource.data.get(), resource.length);
  text[resource.length] = '\0';
  return text;
}

}  // namespace

KxMapShdrBase::KxMapShdrBase(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                             const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface)
    : m_renderInterface(renderInterface), m_resourceProxy(resourceProxy) {}

KxMapShdrBase::~KxMapShdrBase() = default;

void KxMapShdrBase::SetShaderNames(const std::string& vertexName, const std::string& fragmentName) {
  m_vertexProgramName = vertexName;
  m_fragmentProgramName = fragmentName;
}

void KxMapShdrBase::SetInputComponents(const Kx::Graphics::InputComponent* components,
                                       unsigned count) {
  m_inputComponents.assign(components, components + count);
}

std::string KxMapShdrBase::GetShaderExtension(eGpuProgramType type) {
  switch (type) {
    case Kx::Graphics::eGpuProgramType_Source:
      return ".glsl";
    case Kx::Graphics::eGpuProgramType_Binary:
      return ".glslo";
    case Kx::Graphics::eGpuProgramType_Precompiled:
      return ".hlslo";
  }
  KX_LOG(s_topic, LogLevel_Error) << "KxMapShdr::GetShaderExtension(" << static_cast<int>(type)
                                  << "): invalid shader language";
  return std::string();
}

// Failure is reported as an empty resource, so callers test the length. A missing proxy takes the
// same path as a refused request.
KxMapResource KxMapShdrBase::Fetch(const std::string& name) {
  auto request = std::make_shared<KxMapShaderData>(name);
  if (m_resourceProxy && m_resourceProxy->RequestResourceSynchronously(request)) {
    KxMapResource resource = request->GetProgram();
    // A producer's record that claims more than it holds is treated as empty.
    if (resource.data && resource.length <= resource.size) return resource;
  }
  KX_LOG(s_topic, LogLevel_Info) << "KxMapShdr::Fetch(\"" << name << "\"): failed to load resource";
  return KxMapResource();
}

KxMapResource KxMapShdrBase::FetchSaved(const std::string& name) {
  const std::string path = SavedPath(name);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes;
  // No storage folder, a missing file and an empty file all leave the vector empty and end in the
  // same result. This is logged as information, because no binary exists before the first build
  // from source.
  if (!path.empty() && in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    KX_LOG(s_topic, LogLevel_Info) << "KxMapShdr::Fetch(\"" << name << "\"): failed to load resource";
    return KxMapResource();
  }
  KxMapResource resource;
  resource.data.reset(new unsigned char[bytes.size()]);
  std::memcpy(resource.data.get(), bytes.data(), bytes.size());
  resource.size = resource.length = static_cast<uint32_t>(bytes.size());
  return resource;
}

bool KxMapShdrBase::FetchCode(eGpuProgramType type, const std::string& vertexName,
                              const std::string& fragmentName, GpuProgramCode& code) {
  const std::string extension = GetShaderExtension(type);
  // A binary holds both stages in one file named after the pair. For "shader_0203.vert" and
  // "shader_0203_FOG.frag" that is "shaders/shader_0203.vert_shader_0203_FOG.frag.glslo", while
  // the sources are two files ending in ".glsl". SaveCompiled composes its name in the same way,
  // so the two must change together.
  if (type == Kx::Graphics::eGpuProgramType_Binary) {
    const KxMapResource binary = FetchSaved(kFolder + vertexName + "_" + fragmentName + extension);
    code.unifiedShader = binary.data;
    code.sizeUnifiedShader = binary.length;
    return code.sizeUnifiedShader != 0;
  }
  const KxMapResource vertex = Fetch(kFolder + vertexName + extension);
  const KxMapResource pixel = Fetch(kFolder + fragmentName + extension);
  // Both stages are required; one alone counts as no code, and Load moves on to the next type.
  if (vertex.length == 0 || pixel.length == 0) return false;
  if (type == Kx::Graphics::eGpuProgramType_Source) {
    code.vertexShader = TerminatedCopy(vertex);
    // The size includes the terminator: a source of 100 bytes is passed as 101. The precompiled
    // branch below passes the exact length.
    code.sizeVertexShader = vertex.length + 1;
    code.pixelShader = TerminatedCopy(pixel);
    code.sizePixelShader = pixel.length + 1;
  } else {
    // Shares ownership with the fetched buffer while pointing at it as char, so nothing is copied.
    // The bytes stay alive in code after the local resource is gone.
    code.vertexShader =
        std::shared_ptr<char[]>(vertex.data, reinterpret_cast<char*>(vertex.data.get()));
    code.sizeVertexShader = vertex.length;
    code.pixelShader =
        std::shared_ptr<char[]>(pixel.data, reinterpret_cast<char*>(pixel.data.get()));
    code.sizePixelShader = pixel.length;
  }
  return true;
}

void KxMapShdrBase::Load(const std::string& vertexName, const std::string& fragmentName) {
  // Set before anything can fail, so that an early return also counts as an attempt. The old
  // program and its parameters are released first, so a failed load leaves neither behind.
  m_loadAttempted = true;
  m_loadGeneration = m_renderInterface ? m_renderInterface->ContextGeneration() : 0;
  m_program.reset();
  m_params.reset();
  std::vector<eGpuProgramType> types;
  if (m_renderInterface) types = m_renderInterface->GetSupportedGpuProgramTypes();
  if (types.empty()) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapShdr::Load(\"" << vertexName << "\", \""
                                    << fragmentName << "\"): no GPU program supported. \n";
    return;
  }
  bool triedBinaryLast = false;
  for (const eGpuProgramType type : types) {
    GpuProgramCode code;
    code.type = type;
    // A type whose files are missing is skipped and leaves triedBinaryLast as it was; the flag
    // describes the last type that had code.
    if (!FetchCode(type, vertexName, fragmentName, code)) continue;
    triedBinaryLast = type == Kx::Graphics::eGpuProgramType_Binary;
    if (triedBinaryLast && code.sizeUnifiedShader < GpuProgramCode::headerSize) {
      // A torn write: the file cannot even hold its format code.
      KX_LOG(s_topic, LogLevel_Warning)
          << "KxMapShdr::Load(\"" << vertexName << "\", \"" << fragmentName
          << "\"): program binary shorter than its header; building from source";
      continue;
    }
    std::string errors;
    // Success needs both a program and an empty error text. A null result gets a text of its own,
    // so the test below logs either kind of failure.
    m_program = m_renderInterface->CreateGpuProgram(code, errors);
    if (!m_program) {
      errors = " Failed to create GPU program: \n" + errors;
    } else if (!errors.empty()) {
      // The device hands back its program object even when the build failed;
      // such a program must not draw.
      m_program.reset();
    } else if (type == Kx::Graphics::eGpuProgramType_Source) {
      // Saved after an error-free source build and at no other point, so a refused binary is
      // replaced and one that has just loaded is not written again.
      SaveCompiled(vertexName, fragmentName);
    }
    if (!errors.empty()) {
      const std::string extension = GetShaderExtension(type);
      KX_LOG_HERE(LogLevel_Error) << "Failure for shader pair shaders/" << vertexName << extension
                                  << " shaders/" << fragmentName << extension << "\n"
                                  << errors;
    }
    if (m_program) break;
    // Only a refused binary lets the loop go on. With the types binary then source, a stale binary
    // leads to a source build, but a source that fails to compile ends the search at once.
    if (!triedBinaryLast) break;
    // A driver update or another device makes a saved binary useless: the
    // sources build the program and replace the binary.
    KX_LOG(s_topic, LogLevel_Warning)
        << "KxMapShdr::Load(\"" << vertexName << "\", \"" << fragmentName
        << "\"): program binary refused; building from source";
  }
  if (m_program) {
    m_params = m_program->CreateParams();
    return;
  }
  // The level is lower when a binary was the last code tried, as when it is refused and no sources
  // are found after it.
  KX_LOG(s_topic, triedBinaryLast ? LogLevel_Warning : LogLevel_Error)
      << "KxMapShdr::Load(\"" << vertexName << "\", \"" << fragmentName
      << "\") failed to load resources";
}

void KxMapShdrBase::SaveCompiled(const std::string& vertexName, const std::string& fragmentName) {
  const std::shared_ptr<GpuProgramCode> compiled = m_program->GetProgramCodeCompiled();
  // The device may give no binary; then nothing is saved and the next run builds from source
  // again.
  if (!compiled || compiled->sizeUnifiedShader == 0) return;
  Save(kFolder + vertexName + "_" + fragmentName + GetShaderExtension(compiled->type),
       compiled->unifiedShader, compiled->sizeUnifiedShader);
}

void KxMapShdrBase::Save(const std::string& name, const std::shared_ptr<unsigned char[]>& bytes,
                         unsigned length) {
  const std::string path = SavedPath(name);
  if (length == 0 || !bytes || path.empty()) return;
  // Readers see the old file or the whole new one, never a torn write.
  const std::string temporary = path + ".tmp";
  bool written = false;
  {
    std::error_code ignored;  // a folder that cannot be made fails the write below
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(reinterpret_cast<const char*>(bytes.get()), length);
      // Closed before the state is read, because closing flushes the buffer and a full disk may
      // show up only then. It also has to be closed before the rename.
      out.close();
      written = !out.fail();
    }
  }
  if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return;
  // Reached when the write or the rename failed; the partial file is removed and the program in
  // memory stays usable.
  std::remove(temporary.c_str());
  KX_LOG(s_topic, LogLevel_Warning) << "KxMapShdr::Save(\"" << name << "\"): cannot write " << path
                                    << "; the program will be built from source next time";
}

void KxMapShdrBase::Init() {
  if (m_vertexProgramName.empty() || m_fragmentProgramName.empty()) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapShdr::Init: program without shader names";
    // Load is not reached on this path, so the attempt is marked here; otherwise the error would
    // be logged at each StartUsing.
    m_loadAttempted = true;
    return;
  }
  Load(m_vertexProgramName, m_fragmentProgramName);
  if (!m_program) return;
  // The program is kept but gets no input layout, and Draw refuses to draw without one.
  if (m_inputComponents.empty()) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapShdr::Init(\"" << m_vertexProgramName << "\", \""
                                    << m_fragmentProgramName << "\"): program without attributes";
    return;
  }
  m_inputLayout = m_program->CreateInputLayout(m_inputComponents.data(),
                                               static_cast<unsigned>(m_inputComponents.size()));
}

void KxMapShdrBase::StartUsing() {
  // Objects from an earlier context are released, and clearing the flag lets the block below build
  // again. This also gives a program that failed before one new try in the new context.
  if (m_loadAttempted && m_renderInterface && m_loadGeneration != m_renderInterface->ContextGeneration()) {
    // Built (or tried) in a GL context the device has left.
    m_inputLayout.reset();
    m_params.reset();
    m_program.reset();
    m_loadAttempted = false;
  }
  if (!m_program && !m_loadAttempted) {
    // Recorded here as well as in Load, because Init can return before Load. A stale number would
    // make the check above start a new attempt at each call.
    if (m_renderInterface) m_loadGeneration = m_renderInterface->ContextGeneration();
    Init();
  }
  if (!m_renderInterface) return;
  // An unloaded program unbinds the previous one, so that nothing draws
  // with another program's uniforms.
  m_renderInterface->BindGpuProgram(IsLoaded() ? m_program : nullptr);
  m_renderInterface->BindInputLayout(IsLoaded() ? m_inputLayout : nullptr);
}

// As in the setters below that test m_params, a value given before the program has loaded is
// dropped, not kept for later.
void KxMapShdrBase::SetProjection(const Kx::math::Matrix<float>& matrix) {
  if (m_params) m_params->SetMatrix(UniformValues::proj_unif, 1, matrix.data(), false);
}

void KxMapShdrBase::SetModelView(const Kx::math::Matrix<float>& matrix) {
  if (m_params) m_params->SetMatrix(UniformValues::modelview_unif, 1, matrix.data(), false);
}

// Binding a buffer needs the device but no loaded program, unlike the uniform setters.
void KxMapShdrBase::SetBufferObject(const std::shared_ptr<Kx::Graphics::GpuBuffer>& buffer) {
  if (m_renderInterface) m_renderInterface->BindGpuBuffer(buffer);
}

void KxMapShdrBase::SetFloatUniform(const std::string& name, float value) {
  if (m_params) m_params->SetFloat(name, value);
}

void KxMapShdrBase::SetIntegerUniform(const std::string& name, int value) {
  if (m_params) m_params->SetInteger(name, value);
}

void KxMapShdrBase::SetColorUniform(const std::string& name, const KxMapColor& color) {
  KxMapShdrHelper::SetColor(m_params, name, color);
}

void KxMapShdrBase::SetTextureUniforms(const std::shared_ptr<KxMapTexture>& texture,
                                       unsigned unit) {
  KxMapShdrHelper::SetTexture(texture, m_renderInterface, m_params, unit, true);
}

void KxMapShdrBase::BindTextureUnit(const std::shared_ptr<KxMapTexture>& texture,
                                    const std::string& samplerName, unsigned unit) {
  // A non-null m_params implies a render interface, since Load creates it from a program built by
  // that interface; hence no test of the interface below.
  if (!texture || !m_params) return;
  m_renderInterface->BindTexture(texture->GetTexture(), unit);
  // The sampler gets the number of the unit the texture was bound to: with unit 1, both calls must
  // say 1, or the shader would sample another texture.
  m_params->SetInteger(samplerName, static_cast<int>(unit));
}

void KxMapShdrBase::Draw(Kx::Graphics::ePrimitiveTopology topology, unsigned first, unsigned count,
                         bool indexed) {
  // The layout is tested separately because a program can build and still have none, as Init
  // leaves it when no attributes were given.
  if (!IsLoaded() || !m_inputLayout) return;
  // Uniforms go to the device here, just before the draw, so a value set afterwards first shows in
  // the next one.
  m_params->Apply();
  if (indexed)
    m_renderInterface->DrawIndexed(topology, first, count);
  else
    m_renderInterface->DrawArray(topology, first, count);
}
