#pragma once
// The engine's glyph atlas: a square grid of equal cells in two textures of
// one layout, the glyphs' coverage and their blurred halos. Each cell holds
// at most one glyph. A new glyph takes the first empty cell, or once all are
// used the first whose glyph nothing but the atlas holds any more. Rendered
// cells queue from any thread; the rendering thread copies a few a frame
// into the textures.
//
// A text's quads cover whole cells, and filtering at a quad's edge reads up
// to one texel into the cells around it, at whichever mip level the text's
// size picks. Which glyph lands in which cell follows the order in which
// threads asked for them, so those texels hold the same thing in every cell:
// the blank of a cell without ink (white, transparent). The atlas makes each
// cell's levels itself, whatever the engine's mip policy, and leaves the
// outermost ring of texels of every level blank; levels too small for a
// ring stay blank, so text minified that far fades out rather than mixing
// with its neighbours. With 32-texel cells glyphs keep their ink down to
// level 3, an eighth of their size.
//
// A glyph's texture coordinates count the atlas side in 32768 steps, which
// the 16-bit coordinates of text vertices hold exactly; the textures'
// matrix maps them onto the texels, so a glyph lands on the same fraction of
// a texel in every cell.
//
// The atlas keeps each cell's last upload: once the device draws in another
// GL context, the textures load blank there and every cell uploads again,
// each glyph in the cell it had, so text built before draws as it did.
//
// The glyph server serialises FindGlyph and NewGlyph: a slot is chosen under
// the shared lock and filled under the exclusive one, so two unserialised
// NewGlyph calls could pick the same slot.
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Engine/KxThreadSafeQueue.h"

class KxBitmap;
struct KxMapGlyphRequest;
class KxMapGlyph;
class KxMapTexture;
class KxMapTextureLoader;

class KxMapGlyphBucket {
 public:
  // One rendered cell waiting for upload: cell-sized luminance-alpha bitmaps.
  struct QueueItem {
    std::shared_ptr<KxMapGlyph> glyph;
    std::shared_ptr<KxBitmap> glyphBitmap;
    std::shared_ptr<KxBitmap> haloBitmap;
    // The cell of a loaded glyph uploaded again in a new GL context: the
    // glyph itself is left as it is.
    bool again = false;
  };

  // Queues both zero-filled textures (luminance-alpha, mipmapped, clamped)
  // with the texture loader; they are usable once its Pump uploaded them.
  // Columns and rows must be at least 1. Without a loader, or for a size
  // whose buffer cannot be had, there are no textures and nothing uploads.
  KxMapGlyphBucket(const std::shared_ptr<KxMapTextureLoader>& textureLoader, unsigned int width,
                   unsigned int height, unsigned int columns, unsigned int rows);
  KxMapGlyphBucket(const KxMapGlyphBucket&) = delete;
  KxMapGlyphBucket& operator=(const KxMapGlyphBucket&) = delete;

  const std::shared_ptr<KxMapTexture>& GetTexture() const { return m_texture; }
  const std::shared_ptr<KxMapTexture>& GetHaloTexture() const { return m_haloTexture; }
  unsigned int GetWidth() const { return m_width; }
  unsigned int GetHeight() const { return m_height; }
  unsigned int GetColumnCount() const { return m_columns; }
  unsigned int GetRowCount() const { return m_rows; }
  // The cell size in texels.
  unsigned int GetGlyphWidth() const { return m_width / m_columns; }
  unsigned int GetGlyphHeight() const { return m_height / m_rows; }

  // The first glyph of that code, face (byte for byte), style and size, held
  // or not; empty when there is none. The halo size is no part of a glyph's
  // identity.
  std::shared_ptr<KxMapGlyph> FindGlyph(unsigned int code, const std::string& face, eKxMapFontStyle style,
                                        unsigned int fontSize) const;
  // The first empty slot, else the first whose glyph only the atlas holds,
  // else -1.
  int FindSlot() const;
  // A new, unloaded glyph in the slot FindSlot names, releasing the glyph
  // that was there; empty, with an Error line, when no slot is free.
  std::shared_ptr<KxMapGlyph> NewGlyph(unsigned int code, const std::string& face, eKxMapFontStyle style,
                                       unsigned int fontSize);
  // Empty slots plus slots whose glyph only the atlas holds.
  int UnusedSlots() const;
  // Whether the glyphs of the text in that face, style and size that the
  // atlas lacks fit into the cells it could give them: the unused ones but
  // those holding the text's own glyphs, which the text takes as they are.
  bool CouldHold(const KxMapGlyphRequest& request) const;

  // Any thread.
  void Enqueue(const QueueItem& item);
  // Rendering thread: uploads at most `count` queued cells in queue order
  // and marks their glyphs loaded; nothing before both textures are loaded.
  // Cells uploaded again do not count.
  void ProcessQueue(int count);
  // Rendering thread, once the device draws in another GL context (the
  // texture loader loads the textures again): queues every cell uploaded so
  // far to be uploaded again.
  void RestoreInCurrentContext();
  // Cells wait for their upload, or the textures for theirs.
  bool UploadsPending() const;

 private:
  // Whether an item's bitmaps can fill its glyph's cell; logs why not.
  bool Uploadable(const QueueItem& item) const;
  // Writes a cell uploaded before into the textures again, while its glyph
  // still holds the cell.
  void UploadAgain(const QueueItem& item);
  // The index of the glyph's cell in m_slots and m_uploaded.
  size_t SlotOf(const KxMapGlyph& glyph) const;
  // Writes the item's glyph and halo bitmaps into its glyph's cell.
  void WriteCell(const QueueItem& item);

  mutable std::shared_mutex m_slotsLock;
  const unsigned int m_width;
  const unsigned int m_height;
  const unsigned int m_columns;
  const unsigned int m_rows;
  std::shared_ptr<KxMapTexture> m_texture;
  std::shared_ptr<KxMapTexture> m_haloTexture;
  std::vector<std::shared_ptr<KxMapGlyph>> m_slots;
  // Each cell's last upload; rendering thread only. The glyph is held
  // weakly: a cell whose glyph only the atlas holds is free for another.
  struct Uploaded {
    std::weak_ptr<KxMapGlyph> glyph;
    std::shared_ptr<KxBitmap> glyphBitmap;
    std::shared_ptr<KxBitmap> haloBitmap;
  };
  std::vector<Uploaded> m_uploaded;
  KxThreadSafeQueue<QueueItem> m_queue;
};
