/*
 * Keeps one set of uniform values in a block of 32-bit words and uploads them to GL on demand.
 * Setters look the uniform up by name in the program's table, copy raw words to its offset and
 * flag it as changed; they make no GL calls. Apply then makes the program current and sends each
 * flagged uniform with the call that fits its GL type. Unknown names and counts that are too large
 * are logged and leave the block untouched.
 */
#include "RenderInterface/GLES/GLESGpuProgramParam.h"

#include <cstring>

#include "RenderInterface/GLES/KxGL.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"

KX_LOG_INIT();

namespace Kx {
namespace Graphics {

namespace {

Foundation::Topic s_assertTopic("KxRenderInterfaceAssert");

// Words the block holds from the uniform's offset on.
uint32_t WordsOf(const GLESGpuProgram::GpuParam& param, unsigned count) {
  return param.componentCount * count;
}

}  // namespace

// dataSize counts words, not bytes. The block is zero-filled, so a uniform that was never set
// uploads as zero, and it holds at least one word even for a program without uniforms.
GLESGpuProgramParam::GLESGpuProgramParam(GLESGpuProgram::UniformTable* uniforms, GLuint program,
                                         const std::shared_ptr<GLESContext>& context,
                                         GLESRenderInterface* device, uint32_t dataSize)
    : m_uniforms(uniforms),
      m_program(program),
      m_context(context),
      m_device(device),
      m_data(new uint32_t[dataSize > 0 ? dataSize : 1]()) {}

// The table lists active uniforms only, so a name that the shader declares but the linker dropped
// as unused also ends here with an error line.
GLESGpuProgram::GpuParam* GLESGpuProgramParam::Find(const std::string& name, const char* setter) {
  auto found = m_uniforms->find(name);
  if (found != m_uniforms->end()) return &found->second;
  KX_LOG(s_assertTopic, Foundation::LogLevel_Error)
      << "Invalid constant:" << name << " (" << setter << ")!";
  return nullptr;
}

GLESGpuProgram::GpuParam* GLESGpuProgramParam::FindArray(const std::string& name, unsigned count,
                                                         const char* setter) {
  GLESGpuProgram::GpuParam* param = Find(name, setter);
  // Fewer elements than the array holds are accepted and fill it from the start: for array_size 4,
  // a count of 3 passes and 5 is refused. A negative size is taken as 0, so that the cast cannot
  // turn it into a huge limit.
  if (param && count > static_cast<unsigned>(param->array_size > 0 ? param->array_size : 0)) {
    KX_LOG(s_assertTopic, Foundation::LogLevel_Error)
        << "Invalid constant count (" << setter << ")!";
    return nullptr;
  }
  return param;
}

void GLESGpuProgramParam::Write(GLESGpuProgram::GpuParam& param, unsigned count,
                                const void* values) {
  // The caller's array must hold componentCount * count words: two vec3 elements are 6 words, or
  // 24 bytes.
  std::memcpy(m_data.get() + param.dataOffset, values, WordsOf(param, count) * sizeof(uint32_t));
  param.changed = true;
}

// Stores the bits unconverted in the uniform's first word. Apply reads them by the uniform's own
// type, so this setter suits int, bool and sampler uniforms; a float uniform needs SetFloat.
void GLESGpuProgramParam::SetInteger(const std::string& name, int value) {
  GLESGpuProgram::GpuParam* param = Find(name, "SetInteger");
  if (!param) return;
  std::memcpy(m_data.get() + param->dataOffset, &value, sizeof(uint32_t));
  param->changed = true;
}

// Like the single SetInteger, this writes only the first word; the other components of a vector
// keep their values.
void GLESGpuProgramParam::SetFloat(const std::string& name, float value) {
  GLESGpuProgram::GpuParam* param = Find(name, "SetFloat");
  if (!param) return;
  std::memcpy(m_data.get() + param->dataOffset, &value, sizeof(uint32_t));
  param->changed = true;
}

void GLESGpuProgramParam::SetInteger(const std::string& name, unsigned count,
                                     const int* values) {
  if (GLESGpuProgram::GpuParam* param = FindArray(name, count, "SetInteger array"))
    Write(*param, count, values);
}

void GLESGpuProgramParam::SetFloat(const std::string& name, unsigned count,
                                   const float* values) {
  if (GLESGpuProgram::GpuParam* param = FindArray(name, count, "SetFloat array"))
    Write(*param, count, values);
}

// Counts whole matrices, checked against the array size by FindArray. Without transposition the
// words are copied as they come, so they must already be in the column order GL expects.
void GLESGpuProgramParam::SetMatrix(const std::string& name, unsigned count,
                                    const float* values, bool transpose) {
  GLESGpuProgram::GpuParam* param = FindArray(name, count, "SetMatrix");
  if (!param) return;
  if (!transpose) {
    Write(*param, count, values);
    return;
  }
  // OpenGL ES 2.0 takes untransposed matrices only, so the transposition
  // happens here.
  const unsigned d = param->type == GL_FLOAT_MAT2 ? 2 : param->type == GL_FLOAT_MAT3 ? 3 : 4;
  const unsigned words = param->componentCount;
  float* block = reinterpret_cast<float*>(m_data.get() + param->dataOffset);
  for (unsigned e = 0; e < count; ++e) {
    // Matrices lie back to back in both arrays: for mat3, element 2 starts at word 18.
    const float* from = values + e * words;
    float* to = block + e * words;
    // Swaps rows and columns: for mat3, to[1] takes from[3] and to[3] takes from[1], while the
    // diagonal keeps its place.
    for (unsigned i = 0; i < d; ++i)
      for (unsigned j = 0; j < d; ++j)
        // A non-matrix uniform has fewer words than d x d.
        if (i * d + j < words && j * d + i < words) to[i * d + j] = from[j * d + i];
  }
  param->changed = true;
}

void GLESGpuProgramParam::Apply() {
  // Checked before any GL call, because m_program and the locations have meaning only in their own
  // context. On refusal the changed flags stay set, so the values are still due at a later Apply.
  if (!m_device->Uses(m_context, "a program")) return;
  // Has to come before the uploads, since the glUniform calls write to the program that is
  // current.
  m_device->ApplyProgram(m_program);
  for (auto& entry : *m_uniforms) {
    GLESGpuProgram::GpuParam& p = entry.second;
    if (!p.changed) continue;
    // Both pointers view the same words, and the uniform's type decides which one is used. All
    // array_size elements are uploaded even if a setter wrote fewer; the rest carry their earlier
    // or zero values.
    const GLfloat* f = reinterpret_cast<const GLfloat*>(m_data.get()) + p.dataOffset;
    const GLint* i = reinterpret_cast<const GLint*>(m_data.get()) + p.dataOffset;
    switch (p.type) {
      case GL_FLOAT:
        KX_GL_AS(glUniform1fv(p.location, p.array_size, f),
                 "glUniform1fv(p.location, p.array_size, (const GLfloat*)m_data+p.dataOffset)");
        break;
      case GL_FLOAT_VEC2:
        KX_GL_AS(glUniform2fv(p.location, p.array_size, f),
                 "glUniform2fv(p.location, p.array_size, (const GLfloat*)m_data+p.dataOffset)");
        break;
      case GL_FLOAT_VEC3:
        KX_GL_AS(glUniform3fv(p.location, p.array_size, f),
                 "glUniform3fv(p.location, p.array_size, (const GLfloat*)m_data+p.dataOffset)");
        break;
      case GL_FLOAT_VEC4:
        KX_GL_AS(glUniform4fv(p.location, p.array_size, f),
                 "glUniform4fv(p.location, p.array_size, (const GLfloat*)m_data+p.dataOffset)");
        break;
      // Bools and samplers are uploaded as integers; GL accepts a sampler's texture unit only
      // through the integer calls.
      case GL_INT:
      case GL_BOOL:
      case GL_SAMPLER_2D:
      case GL_SAMPLER_CUBE:
        KX_GL_AS(glUniform1iv(p.location, p.array_size, i),
                 "glUniform1iv(p.location, p.array_size, (const GLint*)m_data+p.dataOffset)");
        break;
      case GL_INT_VEC2:
      case GL_BOOL_VEC2:
        KX_GL_AS(glUniform2iv(p.location, p.array_size, i),
                 "glUniform2iv(p.location, p.array_size, (const GLint*)m_data+p.dataOffset)");
        break;
      case GL_INT_VEC3:
      case GL_BOOL_VEC3:
        KX_GL_AS(glUniform3iv(p.location, p.array_size, i),
                 "glUniform3iv(p.location, p.array_size, (const GLint*)m_data+p.dataOffset)");
        break;
      case GL_INT_VEC4:
      case GL_BOOL_VEC4:
        KX_GL_AS(glUniform4iv(p.location, p.array_size, i),
                 "glUniform4iv(p.location, p.array_size, (const GLint*)m_data+p.dataOffset)");
        break;
      case GL_FLOAT_MAT2:
        KX_GL_AS(glUniformMatrix2fv(p.location, p.array_size, GL_FALSE, f),
                 "glUniformMatrix2fv(p.location, p.array_size, false, "
                 "(const GLfloat*)m_data+p.dataOffset)");
        break;
      case GL_FLOAT_MAT3:
        KX_GL_AS(glUniformMatrix3fv(p.location, p.array_size, GL_FALSE, f),
                 "glUniformMatrix3fv(p.location, p.array_size, false, "
                 "(const GLfloat*)m_data+p.dataOffset)");
        break;
      case GL_FLOAT_MAT4:
        KX_GL_AS(glUniformMatrix4fv(p.location, p.array_size, GL_FALSE, f),
                 "glUniformMatrix4fv(p.location, p.array_size, false, "
                 "(const GLfloat*)m_data+p.dataOffset)");
        break;
      default:
        break;
    }
    // Also cleared for a type without a case above, so such a uniform is not looked at again until
    // it is next marked.
    p.changed = false;
  }
}

}  // namespace Graphics
}  // namespace Kx
