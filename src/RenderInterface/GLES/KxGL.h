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

// Whether every GL call is traced: off until the engine configuration's
// "debug.logger.trace_gl_calls" asks for it. Process-wide, as the topic
// levels are.
void SetCallTracing(bool on);
bool CallTracing();
extern std::atomic<bool> s_callTracing;

// A failed call, "  <callText> <- <error>" at Error on "OpenGLError".
void LogGlError(const char* callText, GLenum error);
// A call traced, "  <callText> <- GL_NO_ERROR" at Verbose on "OpenGLError".
void LogGlCall(const char* callText);

// Run at once after every GL call. A failure is an error; a call that
// succeeded is traced only when tracing is on and the topic lets detail
// through, so that, untraced, nothing but glGetError and a flag is spent.
inline void CheckGlCall(const char* callText) {
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    if (glErrorTopic.IsEnabled(Foundation::LogLevel_Error)) LogGlError(callText, error);
  } else if (s_callTracing.load(std::memory_order_relaxed) && glErrorTopic.IsEnabled(Foundation::LogLevel_Verbose)) {
    LogGlCall(callText);
  }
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
