/*
 * Resolves the program-binary entry points once per process and turns GL errors into log lines.
 * KxGlInitOpenGL claims the set-up flag and then lets Resolve ask the host's look-up function for
 * each entry point under its known names; the results land in atomics that stay null where the
 * driver has none. The logging half is reached through the check after each wrapped GL call, which
 * passes a failed call to LogGlError and a traced one to LogGlCall.
 */
#include "RenderInterface/GLES/KxGL.h"

#include <sstream>

KX_LOG_INIT();

namespace Kx {
namespace gl {

std::atomic<KxGlProgramBinaryFunc> glProgramBinary{nullptr};
std::atomic<KxGlGetProgramBinaryFunc> glGetProgramBinary{nullptr};

Foundation::Topic glTopic("KxGL");
Foundation::Topic glErrorTopic("OpenGLError");

namespace {

std::atomic<bool> s_setUp{false};

// Tries each name in turn while the previous one gave null; every null
// answer is logged.
void* Resolve(void* (*getProc)(const char*), const char* const* names) {
  for (; *names; ++names) {
    if (void* entry = getProc(*names)) return entry;
    KX_LOG(glTopic, Foundation::LogLevel_Error)
        << "KxGlInitOpenGL: Recieved null pointer back from GetProAddrFunc: " << *names;
  }
  // Becomes the stored entry point, so an absent extension reads as null.
  return nullptr;
}

}  // namespace

std::string GetGLErrorString(unsigned code) {
  switch (code) {
    case GL_NO_ERROR:
      return "GL_NO_ERROR";
    case GL_INVALID_ENUM:
      return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
      return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
      return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY:
      return "GL_OUT_OF_MEMORY";
    // Hex without a prefix: code 1286 (0x0506) comes out as "506".
    default: {
      std::ostringstream text;
      text << std::hex << code;
      return text.str();
    }
  }
}

std::atomic<bool> s_callTracing{false};

void SetCallTracing(bool on) { s_callTracing = on; }

bool CallTracing() { return s_callTracing; }

void LogGlError(const char* callText, GLenum error) {
  KX_LOG(glErrorTopic, Foundation::LogLevel_Error) << "  " << callText << " <- " << GetGLErrorString(error);
}

void LogGlCall(const char* callText) {
  KX_LOG(glErrorTopic, Foundation::LogLevel_Verbose) << "  " << callText << " <- " << GetGLErrorString(GL_NO_ERROR);
}

}  // namespace gl
}  // namespace Kx

bool KxGlInitOpenGL(void* (*getProc)(const char*)) {
  using Kx::Foundation::LogLevel_Error;
  using Kx::gl::glTopic;
  const char* const alreadySetUp = "KxGlInitOpenGL: OpenGL setup is already valid";
  if (Kx::gl::s_setUp.load()) {
    KX_LOG(glTopic, LogLevel_Error) << alreadySetUp;
    return false;
  }
  // Refused before the flag is claimed, so a later call with a real function can still succeed.
  if (!getProc) {
    KX_LOG(glTopic, LogLevel_Error) << "Invalid OpenGL GetProcAddrFunc";
    return false;
  }
  // Of two set-ups at once, the one that sets the flag resolves.
  if (Kx::gl::s_setUp.exchange(true)) {
    KX_LOG(glTopic, LogLevel_Error) << alreadySetUp;
    return false;
  }
  static const char* const programBinary[] = {"glProgramBinary", "glProgramBinaryOES",
                                              "glProgramBinaryAMD", nullptr};
  static const char* const getProgramBinary[] = {"glGetProgramBinary", "glGetProgramBinaryOES",
                                                 "glGetProgramBinaryAMD", nullptr};
  // The flag is already set here while the pointers may still be null, so users must test the
  // pointer itself and not KxGlIsValid.
  Kx::gl::glProgramBinary =
      reinterpret_cast<KxGlProgramBinaryFunc>(Kx::gl::Resolve(getProc, programBinary));
  Kx::gl::glGetProgramBinary =
      reinterpret_cast<KxGlGetProgramBinaryFunc>(Kx::gl::Resolve(getProc, getProgramBinary));
  // True means the look-up function was accepted, even if no entry point was found.
  return true;
}

bool KxGlIsValid() { return Kx::gl::s_setUp; }

// The library answers every query with nothing while no context is current.
bool KxGlHasCurrentContext() { return glGetString(GL_VERSION) != nullptr; }
