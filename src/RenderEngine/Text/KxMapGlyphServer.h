#pragma once
// The engine's one source of rendered text. It finds or creates the atlas
// glyph of a character in a face, style and size, asks the glyph proxy to
// render new ones, turns code-point texts into glyph strings, hands the atlas
// textures to the renderers, and lets the atlas upload a few finished cells
// a frame. Without a glyph proxy there is no atlas and every answer is empty.
#include <memory>
#include <mutex>
#include <deque>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Text/KxMapGlyphString.h"

class IKxMapGlyphProxy;
class KxMapConf;
class KxMapGlyph;
class KxMapGlyphBucket;
class KxMapGlyphDataImpl;
struct KxMapGlyphRequest;
class KxMapTexture;
class KxMapTextureLoader;

class KxMapGlyphServer {
 public:
  // Reads "hardcodes.text." once: the atlas side ("glyph_bucket_size", 512)
  // and cells per row and column ("glyph_bucket_glyphs_per_row", 16), both
  // powers of two with the side at most 4096 and cells of at least 8 texels,
  // else both fall back to 512 and 16 with a Warning; cells uploaded a frame
  // ("glyph_loads_per_frame", 3, at least 1); "enable_fast_halo" (true).
  KxMapGlyphServer(const std::shared_ptr<IKxMapGlyphProxy>& glyphProxy,
                   const std::shared_ptr<KxMapTextureLoader>& textureLoader, const std::shared_ptr<KxMapConf>& conf);
  ~KxMapGlyphServer();
  KxMapGlyphServer(const KxMapGlyphServer&) = delete;
  KxMapGlyphServer& operator=(const KxMapGlyphServer&) = delete;

  // Any thread. The atlas glyph of that code, face, style and size; a new one
  // is requested from the glyph proxy with the halo size and loads in a
  // later frame. Empty without an atlas or when it has no slot free.
  std::shared_ptr<KxMapGlyph> GetGlyph(unsigned int code, const std::string& face, eKxMapFontStyle style,
                                       unsigned int fontSize, unsigned int haloSize);
  // Any thread. One glyph per code point; empty when the atlas has too few
  // free cells for the glyphs it lacks, and then no glyph is made. An empty
  // text gives an empty, non-null string. The new glyphs are rendered after
  // the atlas's lock is let go, so that no other thread asking for glyphs
  // waits for their rendering.
  KxMapGlyphString GetGlyphString(const std::basic_string<unsigned int>& text, const std::string& face,
                                  eKxMapFontStyle style, unsigned int fontSize, unsigned int haloSize);

  // The atlas's glyph and halo textures; empty without an atlas.
  std::shared_ptr<KxMapTexture> GetTexture() const;
  std::shared_ptr<KxMapTexture> GetHaloTexture() const;
  // The atlas's free and reclaimable slots; 0 without an atlas.
  int UnusedSlots() const;
  // Any thread. Whether GetGlyphString would give the text its glyphs now:
  // the cells free for the glyphs it lacks are enough. A text refused cells
  // is asked again once this holds, however many cells are free: texts
  // shown since may have brought some of its glyphs. False without an atlas.
  bool CouldHold(const KxMapGlyphRequest& request) const;
  // Rendering thread, once a frame: uploads up to the per-frame count.
  void ProcessQueue();

  // Empty without a glyph proxy.
  const std::shared_ptr<KxMapGlyphBucket>& GetBucket() const { return m_bucket; }
  int GetGlyphLoadsPerFrame() const { return m_glyphLoadsPerFrame; }
  bool FastHalo() const { return m_fastHalo; }

 private:
  // Under the mutex: a new glyph in a free cell, its request to the proxy
  // added to `requests`.
  std::shared_ptr<KxMapGlyph> NewGlyph(unsigned int code, const std::string& face, eKxMapFontStyle style,
                                       unsigned int fontSize, unsigned int haloSize,
                                       std::vector<std::shared_ptr<KxMapGlyphDataImpl>>& requests);
  // Under the mutex: the text's glyphs into `glyphs`, new ones in free
  // cells with their requests added to `requests`; false, and no cell
  // taken, when the atlas has too few free.
  bool TakeCells(const std::basic_string<unsigned int>& text, const std::string& face, eKxMapFontStyle style,
                 unsigned int fontSize, unsigned int haloSize, std::deque<std::shared_ptr<KxMapGlyph>>& glyphs,
                 std::vector<std::shared_ptr<KxMapGlyphDataImpl>>& requests);
  // Without the mutex: hands the requests to the proxy.
  void Request(const std::vector<std::shared_ptr<KxMapGlyphDataImpl>>& requests);

  mutable std::mutex m_mutex;
  const std::shared_ptr<IKxMapGlyphProxy> m_glyphProxy;
  std::shared_ptr<KxMapGlyphBucket> m_bucket;
  int m_glyphLoadsPerFrame = 3;
  bool m_fastHalo = true;
};
