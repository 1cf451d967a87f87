/*
 * Turns shader source or a precompiled blob into a GL program and lists its active uniforms in a
 * table. The constructor picks the build path by code type and then lays the uniforms out one
 * after another in a block of 32-bit words. Parameter sets made here share that table and size
 * their own block by m_dataSize, so both must be filled before CreateParams is called. Build
 * failures are reported through the errors string, and a program object may exist even though it
 * did not link.
 */
#include "RenderInterface/GLES/GLESGpuProgram.h"

#include <cstring>

#include "RenderInterface/GLES/GLESContext.h"
#include "RenderInterface/GLES/GLESGpuProgramParam.h"
#include "RenderInterface/GLES/GLESInputLayout.h"
#include "RenderInterface/GLES/KxGL.h"

KX_LOG_INIT();

namespace Kx {
namespace Graphics {

namespace {

Foundation::Topic s_deviceTopic("KxGLESRenderInterface");

const GLsizei kInfoLogSize = 1024;

// The call texts of one shader stage's log lines.
struct ShaderStage {
  GLenum kind;
  const char* create;
  const char* source;
  const char* compile;
  const char* status;
  const char* infoLog;
  const char* failure;
};

const ShaderStage kVertexStage = {
    GL_VERTEX_SHADER,
    "glCreateShader(GL_VERTEX_SHADER)",
    "glShaderSource(vs, 1, vsSource, NULL)",
    "glCompileShader(vs)",
    "glGetShaderiv(vs, GL_COMPILE_STATUS, &status)",
    "glGetShaderInfoLog(vs, 1024, &errorLen, errors)",
    "Failed to compile vertex shader \n"};

const ShaderStage kPixelStage = {
    GL_FRAGMENT_SHADER,
    "glCreateShader(GL_FRAGMENT_SHADER)",
    "glShaderSource(ps, 1, psSource, NULL)",
    "glCompileShader(ps)",
    "glGetShaderiv(ps, GL_COMPILE_STATUS, &status)",
    "glGetShaderInfoLog(ps, 1024, &errorLen, errors)",
    "Failed to compile pixel shader \n"};

// Compiles one shader; on failure appends the heading and the driver's log.
GLuint CompileShader(const ShaderStage& stage, const char* source, std::string& errors) {
  GLuint shader = 0;
  KX_GL_AS(shader = glCreateShader(stage.kind), stage.create);
  KX_GL_AS(glShaderSource(shader, 1, &source, NULL), stage.source);
  KX_GL_AS(glCompileShader(shader), stage.compile);
  GLint status = GL_FALSE;
  KX_GL_AS(glGetShaderiv(shader, GL_COMPILE_STATUS, &status), stage.status);
  if (status != GL_TRUE) {
    errors += stage.failure;
    char log[kInfoLogSize];
    GLsizei errorLen = 0;
    KX_GL_AS(glGetShaderInfoLog(shader, kInfoLogSize, &errorLen, log), stage.infoLog);
    // Appending by the returned length adds nothing when the driver has no log, and never reads
    // the uninitialised rest of the array.
    errors.append(log, errorLen > 0 ? errorLen : 0);
  }
  // The name is returned even after a failed compile. Linking with such a shader fails too, so
  // errors then holds the compile heading and log followed by those of the link.
  return shader;
}

}  // namespace

// Gives the words taken by one array element, which BuildUniformTable multiplies by the array
// size: an array of three vec4 takes 4 * 3 = 12 words. Samplers count as one word because their
// value is a texture unit index.
uint32_t GLESGpuProgram::GetComponentCount(GLenum type) {
  switch (type) {
    case GL_FLOAT:
    case GL_INT:
    case GL_BOOL:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_CUBE:
      return 1;
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
      return 2;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
      return 3;
    case GL_FLOAT_VEC4:
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
    case GL_FLOAT_MAT2:
      return 4;
    case GL_FLOAT_MAT3:
      return 9;
    case GL_FLOAT_MAT4:
      return 16;
    default:
      // Not an OpenGL ES 2.0 uniform type; one word keeps the offsets sane.
      return 1;
  }
}

GLESGpuProgram::GLESGpuProgram(GLESRenderInterface* device, const std::shared_ptr<GLESContext>& context,
                               const GpuProgramCode& code, std::string& errors)
    : m_device(device), m_context(context) {
  // A refused binary or an unknown type returns early with m_program still 0, so no uniforms are
  // queried and the table stays empty. A program that merely failed to link does go on to
  // BuildUniformTable.
  switch (code.type) {
    case eGpuProgramType_Source:
      BuildFromSource(code, errors);
      break;
    case eGpuProgramType_Binary:
      if (!BuildFromBinary(code, errors)) return;
      break;
    default:
      errors = "Unsupported shader type";
      return;
  }
  BuildUniformTable();
}

void GLESGpuProgram::BuildFromSource(const GpuProgramCode& code, std::string& errors) {
  const char* empty = "";
  // A missing stage is compiled as an empty string, so glShaderSource is not given a null pointer.
  const char* vsSource = code.vertexShader ? code.vertexShader.get() : empty;
  const char* psSource = code.pixelShader ? code.pixelShader.get() : empty;
  GLuint vs = CompileShader(kVertexStage, vsSource, errors);
  GLuint ps = CompileShader(kPixelStage, psSource, errors);
  KX_GL(m_program = glCreateProgram());
  KX_GL(glAttachShader(m_program, vs));
  KX_GL(glAttachShader(m_program, ps));
  KX_GL(glLinkProgram(m_program));
  GLint status = GL_FALSE;
  KX_GL(glGetProgramiv(m_program, GL_LINK_STATUS, &status));
  if (status != GL_TRUE) {
    errors += "Failed to link shader program \n";
    AppendProgramLog(errors);
  }
  // The shaders are still attached, so GL only flags them here and frees them when the program
  // itself is deleted.
  KX_GL(glDeleteShader(vs));
  KX_GL(glDeleteShader(ps));
}

bool GLESGpuProgram::BuildFromBinary(const GpuProgramCode& code, std::string& errors) {
  // The entry point stays unresolved unless the host handed over its
  // look-up function, and a blob shorter than its header has no length;
  // either is refused before GL sees it.
  const char* refusal = nullptr;
  // Loaded once into a local, so the pointer that is tested is the same one that is called below.
  const KxGlProgramBinaryFunc programBinary = gl::glProgramBinary.load();
  if (!programBinary)
    refusal = "glProgramBinary is not available";
  else if (!code.unifiedShader || code.sizeUnifiedShader < GpuProgramCode::headerSize)
    refusal = "the program binary is shorter than its 4-byte header";
  if (refusal) {
    errors += "Failed to link shader program for precompiled shader\n";
    errors += refusal;
    errors += "\n";
    KX_LOG(s_deviceTopic, Foundation::LogLevel_Error)
        << "GLESGpuProgram: " << refusal << " (" << code.sizeUnifiedShader
        << " bytes); no program created";
    return false;
  }
  KX_GL(m_program = glCreateProgram());
  uint32_t binaryFormat = 0;
  // The blob is a 4-byte format followed by the driver's binary: of 1004 bytes, 1000 go to GL. The
  // format is copied with memcpy because the byte buffer need not be aligned for a 32-bit read.
  std::memcpy(&binaryFormat, code.unifiedShader.get(), GpuProgramCode::headerSize);
  KX_GL_AS(programBinary(m_program, binaryFormat, code.unifiedShader.get() + GpuProgramCode::headerSize,
                         code.sizeUnifiedShader - GpuProgramCode::headerSize),
           "glProgramBinary(m_program, binaryFormat, code.unifiedShader.get() + headerSize, "
           "code.sizeUnifiedShader - headerSize)");
  GLint status = GL_FALSE;
  KX_GL(glGetProgramiv(m_program, GL_LINK_STATUS, &status));
  if (status != GL_TRUE) {
    errors += "Failed to link shader program for precompiled shader\n";
    AppendProgramLog(errors);
  }
  // True means that a program object exists, not that it linked; a blob rejected by the driver
  // shows only in errors.
  return true;
}

void GLESGpuProgram::AppendProgramLog(std::string& errors) {
  char log[kInfoLogSize];
  GLsizei errorLen = 0;
  KX_GL_AS(glGetProgramInfoLog(m_program, kInfoLogSize, &errorLen, log),
           "glGetProgramInfoLog(m_program, 1024, &errorLen, errors)");
  errors.append(log, errorLen > 0 ? errorLen : 0);
}

// Gives each uniform the next free words, in the order GL lists them. For a vec3, a float[4] and a
// mat4 the offsets are 0, 3 and 7, and m_dataSize ends as 23.
void GLESGpuProgram::BuildUniformTable() {
  GLint count = 0;
  KX_GL(glGetProgramiv(m_program, GL_ACTIVE_UNIFORMS, &count));
  uint32_t offset = 0;
  for (GLint i = 0; i < count; ++i) {
    char name[256] = {};
    GLint size = 0;
    GLenum type = 0;
    KX_GL(glGetActiveUniform(m_program, i, 256, NULL, &size, &type, name));
    GLint location = -1;
    // A location of -1 is stored like any other, since GL silently ignores uploads to it.
    KX_GL(location = glGetUniformLocation(m_program, name));
    GpuParam param;
    param.name = name;
    param.location = location;
    param.type = type;
    param.componentCount = GetComponentCount(type);
    param.array_size = size;
    param.dataOffset = offset;
    // Starting as changed makes the first Apply upload the uniform even if no setter has touched
    // it.
    param.changed = true;
    // The key is the name exactly as GL reports it, which for an array may end in [0]; setters
    // must pass that same text.
    m_uniforms[param.name] = param;
    offset += param.componentCount * static_cast<uint32_t>(size > 0 ? size : 0);
  }
  m_dataSize = offset;
}

GLESGpuProgram::~GLESGpuProgram() {
  // After a refused build m_program is 0, which Release treats as nothing.
  if (m_context) m_context->Release(GLESContext::eObject_Program, m_program);
}

// The flags belong to the table and not to one parameter set, so whichever set is applied next
// uploads all its values.
void GLESGpuProgram::MarkUniformsChanged() {
  for (auto& entry : m_uniforms) entry.second.changed = true;
}

std::shared_ptr<InputLayout> GLESGpuProgram::CreateInputLayout(InputComponent* components,
                                                               unsigned count) {
  // Attribute locations are looked up in this program, so the layout fits this program only.
  return std::make_shared<GLESInputLayout>(m_program, components, count);
}

std::shared_ptr<GpuProgramParam> GLESGpuProgram::CreateParams() {
  return std::make_shared<GLESGpuProgramParam>(&m_uniforms, m_program, m_context, m_device, m_dataSize);
}

// Writes the same layout that BuildFromBinary reads: a driver binary of 1000 bytes gives a blob of
// 1004. The result is null when the entry point is unresolved. When the driver reports no binary,
// it is a code object of size 0, which BuildFromBinary would refuse as too short.
std::shared_ptr<GpuProgramCode> GLESGpuProgram::GetProgramCodeCompiled() {
  const KxGlGetProgramBinaryFunc getProgramBinary = gl::glGetProgramBinary.load();
  if (!getProgramBinary) return nullptr;
  auto code = std::make_shared<GpuProgramCode>();
  code->type = eGpuProgramType_Binary;
  code->sizeUnifiedShader = 0;
  GLint binaryLength = 0;
  KX_GL_AS(glGetProgramiv(m_program, GL_PROGRAM_BINARY_LENGTH_OES, &binaryLength),
           "glGetProgramiv(m_program, GL_PROGRAM_BINARY_LENGTH, &binaryLength)");
  if (binaryLength > 0) {
    const uint32_t headerSize = GpuProgramCode::headerSize;
    std::shared_ptr<unsigned char[]> buffer(new unsigned char[binaryLength + headerSize]);
    GLenum binaryFormat = 0;
    KX_GL_AS(getProgramBinary(m_program, binaryLength, NULL, &binaryFormat, buffer.get() + headerSize),
             "glGetProgramBinary(m_program, binaryLength, NULL, &binaryFormat, "
             "buffer.get() + headerSize)");
    const uint32_t format = binaryFormat;
    std::memcpy(buffer.get(), &format, headerSize);
    code->unifiedShader = buffer;
    code->sizeUnifiedShader = static_cast<uint32_t>(binaryLength) + headerSize;
  }
  return code;
}

}  // namespace Graphics
}  // namespace Kx
