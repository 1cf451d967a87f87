#pragma once
// An OpenGL ES 2.0 context without a window system, current on the thread
// that created it. Draw into a HeadlessRenderTarget and read the pixels back.
#include <string>

namespace Kx {
namespace Headless {

class HeadlessGlContext {
 public:
  // Creates the context and makes it current on this thread; check IsValid.
  HeadlessGlContext();
  // Releases the context; call on the creating thread.
  ~HeadlessGlContext();
  HeadlessGlContext(const HeadlessGlContext&) = delete;
  HeadlessGlContext& operator=(const HeadlessGlContext&) = delete;

  bool IsValid() const { return m_context != nullptr; }
  // Why the context could not be made.
  const std::string& GetErrorText() const { return m_error; }
  // Makes the context current on the calling thread.
  bool MakeCurrent();
  // True when the GL extension string lists name.
  bool HasGlExtension(const char* name) const;
  // Shows a frame as a window's swap would: hands its commands to the driver
  // and returns once the frame before it is drawn, so at most one frame is
  // in flight. Without that wait the host runs ahead of the software
  // driver's rasterizer threads, and the driver keeps the binned commands of
  // every frame it queued, tens of megabytes that follow the machine's load.
  void Present();

  // Loads and initialises the driver the contexts are made with, as the
  // first context made would; any thread. Loading the software driver takes
  // a good part of a short program's start, which it can spend on other
  // work meanwhile. False when the display cannot be initialised; a context
  // made then names why.
  static bool LoadDriver();

  // The host's GL look-up function, for KxGlInitOpenGL.
  static void* GetProcAddress(const char* name);

 private:
  bool Create();
  bool Fail(const std::string& what);
  void Release();

  void* m_display = nullptr;
  void* m_context = nullptr;
  void* m_surface = nullptr;  // 1x1 pbuffer when surfaceless contexts are missing
  bool m_fences = false;      // EGL_KHR_fence_sync
  void* m_inFlight = nullptr; // the fence of the frame last presented
  std::string m_error;
};

}  // namespace Headless
}  // namespace Kx
