/*
 * Copies a rendered bitmap into a luminance-alpha cell and scales the glyph's metrics to the size
 * a text asks for. SetData builds the cell and shifts the metrics by the same centring offset, so
 * the getters further down answer relative to the cell's corner. The metrics, coordinates and cell
 * are plain members without a lock: they have to be written before SetLoaded, whose release store
 * makes them visible to a thread that sees IsLoaded return true.
 */
#include "RenderEngine/Text/KxMapGlyph.h"

#include <algorithm>
#include <cstring>

#include "RenderEngine/Text/KxMapGlyphInfo.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::math::Point2f;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapGlyph");

namespace {

// (cell - bitmap) / 2 rounded down, negative for a bitmap larger than the cell.
int64_t CentringOffset(uint32_t cell, uint32_t bitmap) {
  // Widened to signed 64 bits first, since an unsigned subtraction would wrap for a bitmap larger
  // than the cell.
  const int64_t difference = int64_t(cell) - int64_t(bitmap);
  // Integer division truncates towards zero, so the negative side is rounded by hand: cell 32 and
  // bitmap 35 give -3 and then -2, where -3 / 2 would give -1.
  return difference >= 0 ? difference / 2 : -((-difference + 1) / 2);
}

}  // namespace

KxMapGlyph::KxMapGlyph(unsigned int code, const std::string& face, unsigned int fontSize, unsigned int column,
                       unsigned int row, unsigned int cellWidth, unsigned int cellHeight, eKxMapFontStyle faceStyle)
    : m_code(code),
      m_face(face),
      m_faceStyle(faceStyle),
      m_fontSize(fontSize),
      m_column(column),
      m_row(row),
      m_cellWidth(cellWidth),
      m_cellHeight(cellHeight) {}

bool KxMapGlyph::SetData(const std::shared_ptr<KxMapGlyphInfo>& info, const KxBitmap& bitmap) {
  const uint32_t w = bitmap.GetWidth();
  const uint32_t h = bitmap.GetHeight();
  const uint32_t bytesPerTexel = bitmap.GetFormat() == Kx::Graphics::eColorFormat_LuminanceAlpha ? 2 : 1;
  const uint64_t needed = uint64_t(w) * h * bytesPerTexel;
  // A bitmap without texels passes even with null pixels: the copy loops then read nothing and the
  // cell stays transparent.
  if (needed > 0 && (!bitmap.GetPixels() || bitmap.GetSize() < needed)) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapGlyph::SetData: glyph " << m_code << " has " << bitmap.GetSize()
                                    << " bytes for a " << w << "x" << h << " bitmap that needs " << needed
                                    << "; refused";
    m_cellBitmap.reset();
    return false;
  }
  KxByteArray cell = KxAllocateBytes(uint64_t(m_cellWidth) * m_cellHeight * 2, false);
  // A null buffer counts as a failure only if the cell has an area.
  if (!cell && m_cellWidth != 0 && m_cellHeight != 0) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapGlyph::SetData: no memory for a " << m_cellWidth << "x"
                                    << m_cellHeight << " cell; glyph " << m_code << " refused";
    m_cellBitmap.reset();
    return false;
  }
  // White everywhere; the coverage goes into alpha.
  for (uint64_t i = 0; i < uint64_t(m_cellWidth) * m_cellHeight; ++i) {
    cell[2 * i] = 255;
    cell[2 * i + 1] = 0;
  }

  const int64_t dx = CentringOffset(m_cellWidth, w);
  const int64_t dy = CentringOffset(m_cellHeight, h);
  // Clips the copy to the cell. A bitmap 40 wide in a cell of 32 has dx = -4, so cell columns 0 to
  // 31 take source columns 4 to 35.
  const int64_t firstRow = std::max<int64_t>(0, dy);
  const int64_t endRow = std::min<int64_t>(m_cellHeight, dy + h);
  const int64_t firstColumn = std::max<int64_t>(0, dx);
  const int64_t endColumn = std::min<int64_t>(m_cellWidth, dx + w);
  const uint8_t* source = bitmap.GetPixels().get();
  for (int64_t r = firstRow; r < endRow; ++r) {
    const uint8_t* sourceRow = source + uint64_t(r - dy) * w * bytesPerTexel;
    uint8_t* cellRow = cell.get() + uint64_t(r) * m_cellWidth * 2;
    for (int64_t c = firstColumn; c < endColumn; ++c) {
      // The last byte of the source texel: offset 1 for luminance-alpha, 0 for a single byte.
      cellRow[2 * c + 1] = sourceRow[uint64_t(c - dx) * bytesPerTexel + bytesPerTexel - 1];
    }
  }
  m_cellBitmap = cell;

  // The info is shared, not copied, and changed in place, so passing the same one twice would
  // shift it twice.
  m_info = info;
  if (m_info) {
    // Measured from the cell's corner from now on.
    m_info->originX += float(dx);
    m_info->originY += float(dy);
    m_info->centerX += float(dx);
    m_info->centerY += float(dy);
  }
  return true;
}

void KxMapGlyph::SetTexCoords(const Point2f& lowerLeft, const Point2f& upperRight) {
  m_lowerLeft = lowerLeft;
  m_upperRight = upperRight;
}

void KxMapGlyph::SetNoInk() {
  m_cellBitmap.reset();
  // Stored before SetLoaded, so a reader that sees the glyph loaded also sees that it has no ink.
  m_noInk.store(true, std::memory_order_release);
  SetLoaded();
}

float KxMapGlyph::GetScaleAdjust(unsigned int size) const {
  if (!m_info || m_info->fontSize == 0) return 0;
  // Divides by the info's size, not m_fontSize: rasterised at 32 and drawn at 16 gives 0.5, and an
  // origin of 9 becomes 4.5.
  return float(size) / float(m_info->fontSize);
}

Point2f KxMapGlyph::GetOrigin(unsigned int size) const {
  if (!m_info) return Point2f(0, 0);
  const float scale = GetScaleAdjust(size);
  return Point2f(m_info->originX * scale, m_info->originY * scale);
}

Point2f KxMapGlyph::GetCenter(unsigned int size) const {
  if (!m_info) return Point2f(0, 0);
  const float scale = GetScaleAdjust(size);
  return Point2f(m_info->centerX * scale, m_info->centerY * scale);
}

float KxMapGlyph::GetHorizontalAdvance(unsigned int size) const {
  return m_info ? m_info->advanceX * GetScaleAdjust(size) : 0;
}

float KxMapGlyph::GetVerticalAdvance(unsigned int size) const {
  return m_info ? m_info->advanceY * GetScaleAdjust(size) : 0;
}
