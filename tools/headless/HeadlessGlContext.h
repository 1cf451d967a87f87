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

  // The host's GL look-up function, for KxGlInitOpenGL.
  static void* GetProcAddress(const char* name);

 private:
  bool Create();
  bool Fail(const std::string& what);
  void Release();

  void* m_display = nullptr;
  void* m_context = nullptr;
  void* m_surface = nullptr;  // 1x1 pbuffer when surfaceless contexts are missing
  std::string m_error;
};

}  // namespace Headless
}  // namespace Kx
