#include "RenderInterface/GLES/GLESContext.h"

#include <EGL/egl.h>

#include <map>

#include "RenderInterface/GLES/KxGL.h"
#include "foundation/NeverDestroyed.h"

KX_LOG_INIT();

namespace Kx {
namespace Graphics {

namespace {

Foundation::Topic s_topic("KxGLESRenderInterface");

// The records of the contexts seen and not yet found gone, by EGL handle;
// and the one record of the contexts EGL does not know.
struct Registry {
  std::mutex mutex;
  std::map<void*, std::shared_ptr<GLESContext>> identified;
  std::shared_ptr<GLESContext> unidentified;
};

// Never destroyed: a GL thread may drop objects while the process exits.
Registry& TheRegistry() {
  static Foundation::NeverDestroyed<Registry> s_registry;
  return s_registry.Get();
}

std::atomic<uint64_t> s_nextMarker{1};

}  // namespace

GLESContext::GLESContext(void* display, void* handle) : m_display(display), m_handle(handle) {}

GLESContext::~GLESContext() = default;

std::shared_ptr<GLESContext> GLESContext::Current() {
  const EGLContext handle = eglGetCurrentContext();
  Registry& registry = TheRegistry();
  // Records found gone are dropped after the lock is given up.
  std::vector<std::shared_ptr<GLESContext>> gone;
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (handle == EGL_NO_CONTEXT) {
    if (!KxGlHasCurrentContext()) return nullptr;
    if (!registry.unidentified || registry.unidentified->IsLost())
      registry.unidentified.reset(new GLESContext(nullptr, nullptr));
    return registry.unidentified;
  }
  for (auto it = registry.identified.begin(); it != registry.identified.end();) {
    if (it->first != handle && !it->second->HandleValid()) {
      it->second->MarkLost();
      gone.push_back(it->second);
      it = registry.identified.erase(it);
    } else {
      ++it;
    }
  }
  const auto found = registry.identified.find(handle);
  if (found != registry.identified.end()) {
    if (found->second->HoldsMarker()) return found->second;
    // The handle of a context destroyed since, given to this one.
    found->second->MarkLost();
    gone.push_back(found->second);
    registry.identified.erase(found);
  }
  std::shared_ptr<GLESContext> record(new GLESContext(eglGetCurrentDisplay(), handle));
  record->MakeMarker();
  registry.identified[handle] = record;
  return record;
}

void GLESContext::MakeMarker() {
  m_markerText = "// velmara context " + std::to_string(s_nextMarker++) + "\n";
  const char* text = m_markerText.c_str();
  KX_GL(m_marker = glCreateShader(GL_VERTEX_SHADER));
  if (m_marker != 0) KX_GL(glShaderSource(m_marker, 1, &text, nullptr));
}

bool GLESContext::HoldsMarker() const {
  // A driver that made no marker leaves the handle alone to tell.
  if (m_marker == 0) return true;
  // Asked every frame: not logged, and GL's error flag (which these cannot
  // raise for a shader) is left for the host.
  if (glIsShader(m_marker) != GL_TRUE) return false;
  GLint length = 0;
  glGetShaderiv(m_marker, GL_SHADER_SOURCE_LENGTH, &length);
  if (length != static_cast<GLint>(m_markerText.size() + 1)) return false;
  std::string text(static_cast<size_t>(length), '\0');
  GLsizei written = 0;
  glGetShaderSource(m_marker, length, &written, &text[0]);
  return static_cast<size_t>(written) == m_markerText.size() && text.compare(0, written, m_markerText) == 0;
}

bool GLESContext::HandleValid() const {
  EGLint value = 0;
  if (eglQueryContext(static_cast<EGLDisplay>(m_display), static_cast<EGLContext>(m_handle), EGL_CONFIG_ID,
                      &value) == EGL_TRUE)
    return true;
  // The error is this query's: the host does not find it later.
  eglGetError();
  return false;
}

bool GLESContext::IsCurrent() {
  if (IsLost()) return false;
  const EGLContext current = eglGetCurrentContext();
  if (!m_handle) return current == EGL_NO_CONTEXT && KxGlHasCurrentContext();
  if (current != m_handle) return false;
  if (HoldsMarker()) return true;
  MarkLost();
  return false;
}

void GLESContext::MarkLost() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_lost.exchange(true)) return;
  size_t forgotten = 0;
  for (std::vector<GLuint>& names : m_waiting) {
    forgotten += names.size();
    std::vector<GLuint>().swap(names);
  }
  KX_LOG(s_topic, Foundation::LogLevel_Verbose)
      << "GL context gone; " << forgotten << " GL objects that waited for it are forgotten";
}

void GLESContext::Release(eObject kind, GLuint name) {
  if (name == 0 || IsLost()) return;
  if (IsCurrent()) {
    Delete(kind, name);
    return;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!IsLost()) m_waiting[kind].push_back(name);
}

void GLESContext::DeleteWaiting() {
  if (!IsCurrent()) return;
  std::vector<GLuint> waiting[eObject_Count];
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int kind = 0; kind < eObject_Count; ++kind) waiting[kind].swap(m_waiting[kind]);
  }
  for (int kind = 0; kind < eObject_Count; ++kind) {
    for (GLuint name : waiting[kind]) Delete(static_cast<eObject>(kind), name);
  }
}

size_t GLESContext::WaitingCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t count = 0;
  for (const std::vector<GLuint>& names : m_waiting) count += names.size();
  return count;
}

void GLESContext::Delete(eObject kind, GLuint name) {
  switch (kind) {
    case eObject_Texture:
      KX_GL_AS(glDeleteTextures(1, &name), "glDeleteTextures(1, &m_texture)");
      break;
    case eObject_Buffer:
      KX_GL_AS(glDeleteBuffers(1, &name), "glDeleteBuffers(1, &m_buffer)");
      break;
    case eObject_Program:
      KX_GL_AS(glDeleteProgram(name), "glDeleteProgram(m_program)");
      break;
    case eObject_Shader:
      KX_GL_AS(glDeleteShader(name), "glDeleteShader(shader)");
      break;
    case eObject_FrameBuffer:
      KX_GL_AS(glDeleteFramebuffers(1, &name), "glDeleteFramebuffers(1, &m_target)");
      break;
    case eObject_RenderBuffer:
      KX_GL_AS(glDeleteRenderbuffers(1, &name), "glDeleteRenderbuffers(1, &m_depth)");
      break;
    default:
      break;
  }
}

}  // namespace Graphics
}  // namespace Kx
