#pragma once
// Set-up of the OpenGL ES library (optional entry points from the host's
// look-up function), error texts, and the check that follows every GL call
// of the device.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <atomic>
#include <string>

#include "foundation/Log.h"

// Program-binary entry points, resolved only by KxGlInitOpenGL.
using KxGlProgramBinaryFunc = void(GL_APIENTRY*)(GLuint program, GLenum binaryFormat,
                                                 const void* binary, GLint length);
using KxGlGetProgramBinaryFunc = void(GL_APIENTRY*)(GLuint program, GLsizei bufSize,
                                                    GLsizei* length, GLenum* binaryFormat,
                                                    void* binary);

// Accepts the look-up function once per process and resolves the program-binary
// entry points through it. False when already set up or getProc is null. Any
// thread: of devices set up at once on several GL threads, one is accepted.
bool KxGlInitOpenGL(void* (*getProc)(const char*));
bool KxGlIsValid();
// Whether an OpenGL ES context is current on the calling thread. Without one
// every GL call does nothing and reports no error, so callers that would
// otherwise draw or upload into nothing ask first.
bool KxGlHasCurrentContext();

namespace Kx {
namespace gl {

// Null until resolved. Kept in this namespace: the driver library exports
// functions of these names, which a global of the same name would shadow.
// Atomic: another GL thread may set them up while programs link.
extern std::atomic<KxGlProgramBinaryFunc> glProgramBinary;
extern std::atomic<KxGlGetProgramBinaryFunc> glGetProgramBinary;

extern Foundation::Topic glTopic;         // "KxGL": set-up messages
extern Foundation::Topic glErrorTopic;    // "OpenGLError": the per-call check

// "GL_NO_ERROR", "GL_INVALID_ENUM", ...; unknown codes in lower-case hex.
std::string GetGLErrorString(unsigned code);

// Writes "  <callText> <- <error>" on "OpenGLError".
void LogGlCall(const char* callText, GLenum error);

// Run at once after every GL call. The level is read first so that, with no
// error and the topic not at Info, nothing but glGetError is spent.
inline void CheckGlCall(const char* callText) {
  const Foundation::LogLevel level = glErrorTopic.GetLevel();
  const GLenum error = glGetError();
  if (static_cast<int>(level) >= static_cast<int>(Foundation::LogLevel_Error) &&
      (error != GL_NO_ERROR || level == Foundation::LogLevel_Info))
    LogGlCall(callText, error);
}

}  // namespace gl
}  // namespace Kx

// A GL call whose source text is its log text.
#define KX_GL(call)                 \
  do {                              \
    call;                           \
    ::Kx::gl::CheckGlCall(#call);   \
  } while (0)

// A GL call logged under the given text.
#define KX_GL_AS(call, text)        \
  do {                              \
    call;                           \
    ::Kx::gl::CheckGlCall(text);    \
  } while (0)
