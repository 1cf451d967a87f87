#include "RenderEngine/Text/KxMapGlyphBucket.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphRequest.h"
#include "foundation/Log.h"
#include "foundation/NeverDestroyed.h"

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

// Whether a w x h cell has texels inside its outermost ring.
bool HasInside(uint32_t w, uint32_t h) { return w >= 3 && h >= 3; }

// The mip levels of a cell bitmap (luminance-alpha, holding its pixels) as
// the atlas keeps them: level 0, then each halved level whose cell stays
// whole and keeps texels inside its ring, every level with its outermost
// ring blank. A quad over a cell reads at most one texel beyond it at any
// level, so it reads the blank ring of the cell next door, never its ink.
// The levels after these are never written and stay blank: text minified
// that far fades out instead of blending with its neighbours.
std::vector<std::vector<uint8_t>> CellLevels(const KxBitmap& cell) {
  uint32_t w = cell.GetWidth();
  uint32_t h = cell.GetHeight();
  const uint8_t* pixels = cell.GetPixels().get();
  std::vector<std::vector<uint8_t>> levels(1, std::vector<uint8_t>(pixels, pixels + size_t(w) * h * 2));
  KxAppendMipChain(levels, w, h, 2);
  size_t kept = 0;
  for (; kept < levels.size() && HasInside(w, h); ++kept) {
    std::vector<uint8_t>& level = levels[kept];
    for (uint32_t row = 0; row < h; ++row) {
      const bool edgeRow = row == 0 || row + 1 == h;
      for (uint32_t column = 0; column < w; column += edgeRow ? 1 : w - 1) {
        std::memcpy(&level[(size_t(row) * w + column) * 2], kBlank, 2);
      }
    }
    if (w % 2 != 0 || h % 2 != 0) {
      ++kept;
      break;
    }
    w /= 2;
    h /= 2;
  }
  // A cell too small for a ring keeps its level 0 as it is.
  levels.resize(std::max<size_t>(kept, 1));
  return levels;
}

// Text vertices carry texture coordinates in 16 bits as n / 32767
// (texCoordToShort), which cannot hold a texel edge x / side exactly, and
// the error would move each glyph by a fraction of a texel that depends on
// its cell, and so on the order glyphs arrived in. The atlas counts its side
// in 32768 steps instead, which hold every texel edge of a power-of-two
// side up to 32768 exactly, and its textures' matrix maps the n / 32767 the
// vertices decode onto n / 32768.
constexpr double kStepsPerSide = 32768.0;
constexpr double kShortScale = 32767.0;

// Texel edge `texel` of a side of `side` texels: the middle of its step, so
// that truncating it to 16 bits in either precision gives the step.
float TexCoord(unsigned int texel, unsigned int side) {
  return float((std::floor(double(texel) * kStepsPerSide / side) + 0.5) / kShortScale);
}

// Sets the matrix that maps coordinates made by TexCoord onto a loaded
// texture, over the padding a side that is not a power of two gets.
void AddressInSteps(KxMapTexture& texture) {
  const float scale = float(kShortScale / kStepsPerSide);
  const auto& param = texture.GetParam();
  texture.SetTextureMatrix(Kx::math::Matrix<float>(
      Kx::math::Scale<float>(scale * float(texture.GetContentWidth()) / float(std::max(param.width, 1u)),
                             scale * float(texture.GetContentHeight()) / float(std::max(param.height, 1u)), 1)));
}

}  // namespace

KxMapGlyphBucket::KxMapGlyphBucket(const std::shared_ptr<KxMapTextureLoader>& textureLoader, unsigned int width,
                                   unsigned int height, unsigned int columns, unsigned int rows)
    : m_width(width),
      m_height(height),
      m_columns(columns),
      m_rows(rows),
      m_slots(size_t(columns) * rows),
      m_uploaded(m_slots.size()) {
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
    // Logged when the counts change, whichever atlas counts. The lock is
    // never destroyed: glyph workers may count while the process exits.
    static Kx::Foundation::NeverDestroyed<std::mutex> s_lastMutex;
    static std::pair<int, int> s_last(-1, -1);
    std::lock_guard<std::mutex> lock(s_lastMutex.Get());
    if (s_last != std::make_pair(empty, unique)) {
      s_last = {empty, unique};
      KX_LOG(s_topic, LogLevel_Info) << "Empty glyph slots: " << (empty + unique) << "\t unused: " << empty
                                     << "\t unique: " << unique;
    }
  }
  return empty + unique;
}

bool KxMapGlyphBucket::CouldHold(const KxMapGlyphRequest& request) const {
  std::set<unsigned int> missing(request.text.begin(), request.text.end());
  int unused = 0;
  {
    std::shared_lock<std::shared_mutex> lock(m_slotsLock);
    for (const auto& glyph : m_slots) {
      if (glyph && missing.count(glyph->GetCode()) && glyph->GetFaceStyle() == request.style &&
          glyph->GetFontSize() == request.fontSize && glyph->GetFace() == request.face) {
        missing.erase(glyph->GetCode());
      } else if (!glyph || glyph.use_count() == 1) {
        ++unused;
      }
    }
  }
  return int(missing.size()) <= unused;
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
  // At every call, before any glyph of it is loaded: loading a texture
  // resets its matrix.
  AddressInSteps(*m_texture);
  AddressInSteps(*m_haloTexture);
  const unsigned int cellWidth = GetGlyphWidth();
  const unsigned int cellHeight = GetGlyphHeight();
  for (int i = 0; i < count;) {
    std::optional<QueueItem> item = m_queue.pop();
    if (!item) break;
    if (item->again) {
      UploadAgain(*item);
      continue;
    }
    ++i;
    if (!Uploadable(*item)) {
      if (item->glyph) item->glyph->SetNoInk();
      continue;
    }
    KxMapGlyph& glyph = *item->glyph;
    const unsigned int x = cellWidth * glyph.GetColumn();
    const unsigned int y = cellHeight * glyph.GetRow();
    glyph.SetTexCoords(Point2f(TexCoord(x, m_width), TexCoord(y, m_height)),
                       Point2f(TexCoord(x + cellWidth - 1, m_width), TexCoord(y + cellHeight - 1, m_height)));
    WriteCell(*item);
    glyph.ReleaseCellBitmap();
    m_uploaded[SlotOf(glyph)] = {item->glyph, item->glyphBitmap, item->haloBitmap};
    KX_LOG(s_topic, LogLevel_Info) << "KxMapGlyphBucket::ProcessQueue update";
    // Last: whoever sees the glyph loaded sees its coordinates.
    glyph.SetLoaded();
  }
  KX_LOG(s_topic, LogLevel_Info) << "KxMapGlyphBucket::ProcessQueue end";
}

void KxMapGlyphBucket::UploadAgain(const QueueItem& item) {
  const size_t slot = SlotOf(*item.glyph);
  {
    // A cell given to another glyph since holds that glyph's upload.
    std::shared_lock<std::shared_mutex> lock(m_slotsLock);
    if (m_slots[slot] != item.glyph || m_uploaded[slot].glyph.lock() != item.glyph) return;
  }
  WriteCell(item);
}

size_t KxMapGlyphBucket::SlotOf(const KxMapGlyph& glyph) const {
  return size_t(glyph.GetRow()) * m_columns + glyph.GetColumn();
}

void KxMapGlyphBucket::WriteCell(const QueueItem& item) {
  const KxMapGlyph& glyph = *item.glyph;
  const unsigned int x = GetGlyphWidth() * glyph.GetColumn();
  const unsigned int y = GetGlyphHeight() * glyph.GetRow();
  m_texture->UpdateLevels(CellLevels(*item.glyphBitmap), GetGlyphWidth(), GetGlyphHeight(),
                          eColorFormat_LuminanceAlpha, x, y);
  m_haloTexture->UpdateLevels(CellLevels(*item.haloBitmap), GetGlyphWidth(), GetGlyphHeight(),
                              eColorFormat_LuminanceAlpha, x, y);
}

void KxMapGlyphBucket::RestoreInCurrentContext() {
  for (const Uploaded& uploaded : m_uploaded) {
    if (std::shared_ptr<KxMapGlyph> glyph = uploaded.glyph.lock())
      m_queue.push(QueueItem{glyph, uploaded.glyphBitmap, uploaded.haloBitmap, true});
  }
}

bool KxMapGlyphBucket::UploadsPending() const {
  return !m_queue.empty() || (m_texture && !Loaded(m_texture)) || (m_haloTexture && !Loaded(m_haloTexture));
}
