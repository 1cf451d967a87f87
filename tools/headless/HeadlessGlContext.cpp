#include "headless/HeadlessGlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>
#include <mutex>
#include <sstream>

namespace Kx {
namespace Headless {

namespace {

// Contexts made on several threads at once share one display: Mesa writes
// its extension string while initialising it, which another thread's
// context would read half written.
std::mutex s_createLock;

bool HasToken(const char* list, const char* name) {
  if (!list) return false;
  const size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[length] == '\0' || p[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

PFNEGLCREATESYNCKHRPROC CreateSync() {
  static const auto create =
      reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
  return create;
}

PFNEGLCLIENTWAITSYNCKHRPROC ClientWaitSync() {
  static const auto wait =
      reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
  return wait;
}

PFNEGLDESTROYSYNCKHRPROC DestroySync() {
  static const auto destroy =
      reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
  return destroy;
}

EGLDisplay SurfacelessDisplay() {
  return eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

}  // namespace

bool HeadlessGlContext::LoadDriver() {
  const std::lock_guard<std::mutex> lock(s_createLock);
  const EGLDisplay display = SurfacelessDisplay();
  // Never terminated, as in Create.
  return display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr);
}

HeadlessGlContext::HeadlessGlContext() {
  if (!Create()) Release();
}

bool HeadlessGlContext::Fail(const std::string& what) {
  std::ostringstream text;
  text << what << " failed (EGL error 0x" << std::hex << eglGetError() << ")";
  m_error = text.str();
  return false;
}

bool HeadlessGlContext::Create() {
  const std::lock_guard<std::mutex> lock(s_createLock);
  EGLDisplay display = SurfacelessDisplay();
  if (display == EGL_NO_DISPLAY) return Fail("eglGetPlatformDisplay(surfaceless)");
  // Initialising an initialised display does nothing. The display is never
  // terminated: that unloads the driver, whose exit-time allocations could
  // then no longer be told apart from leaks of ours.
  if (!eglInitialize(display, nullptr, nullptr)) return Fail("eglInitialize");
  m_display = display;
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return Fail("eglBindAPI(EGL_OPENGL_ES_API)");

  const bool surfaceless =
      HasToken(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                     surfaceless ? EGL_DONT_CARE : EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                     EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                     EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1)
    return Fail("eglChooseConfig(GLES2, RGBA8, depth 24, stencil 8)");

  const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) return Fail("eglCreateContext(ES 2)");
  m_context = context;

  if (!surfaceless) {
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
    if (surface == EGL_NO_SURFACE) return Fail("eglCreatePbufferSurface(1x1)");
    m_surface = surface;
  }
  if (!MakeCurrent()) return Fail("eglMakeCurrent");
  m_fences = HasToken(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_fence_sync") &&
             CreateSync() && ClientWaitSync() && DestroySync();
  return true;
}

HeadlessGlContext::~HeadlessGlContext() { Release(); }

void HeadlessGlContext::Release() {
  if (!m_display) return;
  EGLDisplay display = static_cast<EGLDisplay>(m_display);
  if (m_inFlight) DestroySync()(display, static_cast<EGLSyncKHR>(m_inFlight));
  m_inFlight = nullptr;
  if (m_context && eglGetCurrentContext() == static_cast<EGLContext>(m_context))
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (m_surface) eglDestroySurface(display, static_cast<EGLSurface>(m_surface));
  if (m_context) eglDestroyContext(display, static_cast<EGLContext>(m_context));
  m_display = m_context = m_surface = nullptr;
}

bool HeadlessGlContext::MakeCurrent() {
  if (!m_display || !m_context) return false;
  EGLSurface surface = m_surface ? static_cast<EGLSurface>(m_surface) : EGL_NO_SURFACE;
  return eglMakeCurrent(static_cast<EGLDisplay>(m_display), surface, surface,
                        static_cast<EGLContext>(m_context)) == EGL_TRUE;
}

void HeadlessGlContext::Present() {
  if (!m_fences) {
    // Nothing to wait on but the frame itself.
    glFinish();
    return;
  }
  EGLDisplay display = static_cast<EGLDisplay>(m_display);
  // The fence's creation flushes the frame to the driver.
  EGLSyncKHR frame = CreateSync()(display, EGL_SYNC_FENCE_KHR, nullptr);
  if (frame == EGL_NO_SYNC_KHR) {
    glFinish();
    return;
  }
  if (m_inFlight) {
    EGLSyncKHR previous = static_cast<EGLSyncKHR>(m_inFlight);
    ClientWaitSync()(display, previous, EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, EGL_FOREVER_KHR);
    DestroySync()(display, previous);
  }
  m_inFlight = frame;
}

bool HeadlessGlContext::HasGlExtension(const char* name) const {
  return HasToken(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

void* HeadlessGlContext::GetProcAddress(const char* name) {
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

}  // namespace Headless
}  // namespace Kx
