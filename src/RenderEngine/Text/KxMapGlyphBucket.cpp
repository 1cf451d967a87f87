#include "RenderEngine/Text/KxMapGlyphBucket.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>
#include <sstream>
#include <utility>

#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Gpu/KxMapTextureLoader.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Graphics::eColorFormat_LuminanceAlpha;
using Kx::math::Point2f;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapGlyphBucket");

namespace {

bool Loaded(const std::shared_ptr<KxMapTexture>& texture) { return texture && texture->IsLoaded(); }

// "c' at (column,row), face: f, size: s", the tail of a glyph's log lines.
std::string Describe(const KxMapGlyph& glyph) {
  std::ostringstream text;
  text << static_cast<char>(glyph.GetCode() & 0xFF) << "' at (" << glyph.GetColumn() << "," << glyph.GetRow()
       << "), "
       << "face: " << glyph.GetFace() << ", size: " << glyph.GetFontSize();
  return text.str();
}

// A texel of no ink, luminance-alpha: what a cell bitmap holds around its
// glyph.
constexpr uint8_t kBlank[2] = {255, 0};

// The blank texels along each side of a w x h cell: those a filtered quad
// reads beyond its cell's edge, up to the first mip level; a quarter of a
// smaller cell.
unsigned int CellMargin(unsigned int w, unsigned int h) { return std::min({2u, w / 4, h / 4}); }

// A copy of a cell bitmap (luminance-alpha, holding its pixels) with
// `margin` texels along each side blank.
std::shared_ptr<KxBitmap> WithBlankMargin(const KxBitmap& cell, unsigned int margin) {
  const uint32_t w = cell.GetWidth();
  const uint32_t h = cell.GetHeight();
  const uint32_t bytes = w * h * 2;
  KxByteArray pixels = KxAllocateBytes(bytes, false);
  if (!pixels) return nullptr;
  std::memcpy(pixels.get(), cell.GetPixels().get(), bytes);
  for (uint32_t row = 0; row < h; ++row) {
    const bool edgeRow = row < margin || row + margin >= h;
    for (uint32_t column = 0; column < w; ++column) {
      if (edgeRow || column < margin || column + margin >= w) {
        std::memcpy(&pixels[(size_t(row) * w + column) * 2], kBlank, 2);
      }
    }
  }
  return std::make_shared<KxBitmap>(pixels, bytes, w, h, eColorFormat_LuminanceAlpha, std::vector<uint32_t>{0});
}

}  // namespace

KxMapGlyphBucket::KxMapGlyphBucket(const std::shared_ptr<KxMapTextureLoader>& textureLoader, unsigned int width,
                                   unsigned int height, unsigned int columns, unsigned int rows)
    : m_width(width), m_height(height), m_columns(columns), m_rows(rows), m_slots(size_t(columns) * rows) {
  assert(columns > 0 && rows > 0);
  if (!textureLoader) return;
  const std::optional<uint32_t> size = KxPixelBytes(width, height, 2);
  KxByteArray blank = size ? KxAllocateBytes(*size, false) : nullptr;
  if (!blank) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapGlyphBucket: no buffer for a " << width << "x" << height
                                    << " atlas; no glyph will upload";
    return;
  }
  for (uint32_t i = 0; i < *size; i += 2) std::memcpy(&blank[i], kBlank, 2);
  // Both textures start from the same bytes; uploads only read them.
  for (std::shared_ptr<KxMapTexture>* texture : {&m_texture, &m_haloTexture}) {
    *texture = textureLoader->AsyncLoad(blank, *size, width, height, eColorFormat_LuminanceAlpha, true,
                                        Kx::Graphics::eSamplerAddressMode_Clamp, false, eTileDataType_End);
  }
}

std::shared_ptr<KxMapGlyph> KxMapGlyphBucket::FindGlyph(unsigned int code, const std::string& face,
                                                        eKxMapFontStyle style, unsigned int fontSize) const {
  std::shared_lock<std::shared_mutex> lock(m_slotsLock);
  for (const auto& glyph : m_slots) {
    if (glyph && glyph->GetCode() == code && glyph->GetFaceStyle() == style && glyph->GetFontSize() == fontSize &&
        glyph->GetFace() == face) {
      KX_LOG(s_topic, LogLevel_Info) << "KxMapGlyphBucket: found '" << Describe(*glyph);
      return glyph;
    }
  }
  return nullptr;
}

int KxMapGlyphBucket::FindSlot() const {
  std::shared_lock<std::shared_mutex> lock(m_slotsLock);
  for (size_t i = 0; i < m_slots.size(); ++i)
    if (!m_slots[i]) return int(i);
  for (size_t i = 0; i < m_slots.size(); ++i)
    if (m_slots[i].use_count() == 1) return int(i);
  return -1;
}

std::shared_ptr<KxMapGlyph> KxMapGlyphBucket::NewGlyph(unsigned int code, const std::string& face,
                                                       eKxMapFontStyle style, unsigned int fontSize) {
  const int slot = FindSlot();
  if (slot < 0) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapGlyphBucket: failed to allocate new glyph for uincode: " << code;
    return nullptr;
  }
  auto glyph = std::make_shared<KxMapGlyph>(code, face, fontSize, unsigned(slot) % m_columns,
                                            unsigned(slot) / m_columns, GetGlyphWidth(), GetGlyphHeight(), style);
  std::shared_ptr<KxMapGlyph> previous;
  {
    std::unique_lock<std::shared_mutex> lock(m_slotsLock);
    // The glyph it replaces is freed outside the lock.
    previous = std::exchange(m_slots[size_t(slot)], glyph);
  }
  KX_LOG(s_topic, LogLevel_Info) << "KxMapGlyphBucket: new glyph '" << Describe(*glyph);
  return glyph;
}

int KxMapGlyphBucket::UnusedSlots() const {
  int empty = 0;
  int unique = 0;
  {
    std::shared_lock<std::shared_mutex> lock(m_slotsLock);
    for (const auto& glyph : m_slots) {
      if (!glyph) {
        ++empty;
      } else if (glyph.use_count() == 1) {
        ++unique;
      }
    }
  }
  if (s_topic.IsEnabled(LogLevel_Info)) {
    // Logged when the counts change, whichever atlas counts.
    static std::mutex s_lastMutex;
    static std::pair<int, int> s_last(-1, -1);
    std::lock_guard<std::mutex> lock(s_lastMutex);
    if (s_last != std::make_pair(empty, unique)) {
      s_last = {empty, unique};
      KX_LOG(s_topic, LogLevel_Info) << "Empty glyph slots: " << (empty + unique) << "\t unused: " << empty
                                     << "\t unique: " << unique;
    }
  }
  return empty + unique;
}

void KxMapGlyphBucket::Enqueue(const QueueItem& item) { m_queue.push(item); }

bool KxMapGlyphBucket::Uploadable(const QueueItem& item) const {
  if (!item.glyph) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapGlyphBucket::ProcessQueue: an upload without a glyph; skipped";
    return false;
  }
  const KxMapGlyph& glyph = *item.glyph;
  auto fits = [&](const std::shared_ptr<KxBitmap>& bitmap) {
    return bitmap && bitmap->GetWidth() == GetGlyphWidth() && bitmap->GetHeight() == GetGlyphHeight() &&
           bitmap->GetFormat() == eColorFormat_LuminanceAlpha && bitmap->HoldsPixels();
  };
  if (glyph.GetColumn() < m_columns && glyph.GetRow() < m_rows && fits(item.glyphBitmap) &&
      fits(item.haloBitmap)) {
    return true;
  }
  KX_LOG(s_topic, LogLevel_Error) << "KxMapGlyphBucket::ProcessQueue: the bitmaps of glyph " << glyph.GetCode()
                                  << " at (" << glyph.GetColumn() << "," << glyph.GetRow()
                                  << ") do not fill a luminance-alpha cell of " << GetGlyphWidth() << "x"
                                  << GetGlyphHeight() << "; the glyph has no ink";
  return false;
}

void KxMapGlyphBucket::ProcessQueue(int count) {
  if (!Loaded(m_texture) || !Loaded(m_haloTexture)) return;
  const unsigned int cellWidth = GetGlyphWidth();
  const unsigned int cellHeight = GetGlyphHeight();
  for (int i = 0; i < count; ++i) {
    std::optional<QueueItem> item = m_queue.pop();
    if (!item) break;
    if (!Uploadable(*item)) {
      if (item->glyph) item->glyph->SetNoInk();
      continue;
    }
    const unsigned int margin = CellMargin(cellWidth, cellHeight);
    const std::shared_ptr<KxBitmap> glyphBitmap = WithBlankMargin(*item->glyphBitmap, margin);
    const std::shared_ptr<KxBitmap> haloBitmap = WithBlankMargin(*item->haloBitmap, margin);
    if (!glyphBitmap || !haloBitmap) {
      KX_LOG(s_topic, LogLevel_Error) << "KxMapGlyphBucket::ProcessQueue: no memory for the cell of glyph "
                                      << item->glyph->GetCode() << "; the glyph has no ink";
      item->glyph->SetNoInk();
      continue;
    }
    KxMapGlyph& glyph = *item->glyph;
    const unsigned int x = cellWidth * glyph.GetColumn();
    const unsigned int y = cellHeight * glyph.GetRow();
    glyph.SetTexCoords(Point2f(float(x) / float(m_width), float(y) / float(m_height)),
                       Point2f(float(x + cellWidth - 1) / float(m_width), float(y + cellHeight - 1) / float(m_height)));
    m_texture->Update(glyphBitmap, x, y);
    m_haloTexture->Update(haloBitmap, x, y);
    glyph.ReleaseCellBitmap();
    KX_LOG(s_topic, LogLevel_Info) << "KxMapGlyphBucket::ProcessQueue update";
    // Last: whoever sees the glyph loaded sees its coordinates.
    glyph.SetLoaded();
  }
  KX_LOG(s_topic, LogLevel_Info) << "KxMapGlyphBucket::ProcessQueue end";
}
