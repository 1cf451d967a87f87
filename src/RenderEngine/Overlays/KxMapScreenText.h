#pragma once
// Text drawn over one view in screen space, such as the debug information.
#include <memory>
#include <mutex>
#include <string>

class KxMapCamera;
class KxMapConf;
class KxMapGlyphServer;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapScreenText {
 public:
  KxMapScreenText(const std::shared_ptr<KxMapConf>&, const std::shared_ptr<Kx::Graphics::RenderInterface>&,
                  const std::shared_ptr<KxMapGlyphServer>&, float dpi) {}
  KxMapScreenText(const KxMapScreenText&) = delete;
  KxMapScreenText& operator=(const KxMapScreenText&) = delete;

  // Rendering thread. The text to show; the empty text shows nothing.
  void SetText(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text = text;
  }
  // Any thread.
  std::string GetText() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
  }
  // Build thread: rebuilds the geometry when the text changed.
  void Build(const KxMapCamera&) {}

 private:
  mutable std::mutex m_mutex;  // the update sets the text, the build reads it
  std::string m_text;
};
