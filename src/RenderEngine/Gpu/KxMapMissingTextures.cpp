/*
 * Keeps a bounded set of paths under one mutex, shared by adding, asking and clearing.
 */
#include "RenderEngine/Gpu/KxMapMissingTextures.h"

#include "foundation/Log.h"
#include "url/MaskUrl.h"

using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapMissingTextures");

void KxMapMissingTextures::Add(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Tested before the limit, so a path already held stays silent even when the set is full.
  if (m_paths.count(path)) return;
  // The first new path past kKept logs the shared warning and sets m_full; later ones return
  // silently, and Has stays false for them.
  if (m_paths.size() >= kKept) {
    if (!m_full) {
      KX_LOG(s_topic, LogLevel_Warning) << "KxMapMissingTextures: more than " << kKept
                                        << " textures are missing from the resources; later ones are not named";
    }
    m_full = true;
    return;
  }
  m_paths.insert(path);
  KX_LOG(s_topic, LogLevel_Warning) << "KxMapMissingTextures: " << Kx::Url::MaskUrl(path)
                                    << " is not among the resources; what draws it shows none, and it is not "
                                       "asked for again";
}

bool KxMapMissingTextures::Has(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_paths.count(path) != 0;
}

void KxMapMissingTextures::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_paths.clear();
  m_full = false;
}
