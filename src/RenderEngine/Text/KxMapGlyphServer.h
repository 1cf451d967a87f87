#pragma once
// The engine's glyph service: requests rendered glyphs from the glyph source,
// keeps them in an atlas and uploads them on the rendering thread.
#include <cstdint>
#include <memory>

class IKxMapGlyphProxy;
class KxMapConf;
class KxMapTextureLoader;

class KxMapGlyphServer {
 public:
  KxMapGlyphServer(const std::shared_ptr<IKxMapGlyphProxy>& glyphProxy,
                   const std::shared_ptr<KxMapTextureLoader>& textureLoader, const std::shared_ptr<KxMapConf>& conf);
  KxMapGlyphServer(const KxMapGlyphServer&) = delete;
  KxMapGlyphServer& operator=(const KxMapGlyphServer&) = delete;

  // Free glyph slots in the atlas; 0 without an atlas.
  uint32_t UnusedSlots() const;
  // Rendering thread: uploads queued glyph bitmaps into the atlas; nothing
  // without an atlas.
  void ProcessQueue();

 private:
  std::shared_ptr<IKxMapGlyphProxy> m_glyphProxy;
  std::shared_ptr<KxMapTextureLoader> m_textureLoader;
  std::shared_ptr<KxMapConf> m_conf;
};
