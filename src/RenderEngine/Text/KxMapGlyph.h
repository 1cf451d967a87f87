#pragma once
// One rendered character in a cell of the glyph atlas. Shared by the atlas
// slot, the glyph strings that use it, its request while in flight and its
// queued upload. The glyph source's thread stores the rendered data; the
// rendering thread writes the texture coordinates and then publishes the
// glyph as loaded; readers touch the metrics and coordinates only after they
// have seen it loaded. A glyph that fails to render is published at once, by
// the source's thread, as present with no ink.
#include <atomic>
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Gpu/KxBitmap.h"
#include "foundation/Math/Point.h"

struct KxMapGlyphInfo;

class KxMapGlyph {
 public:
  KxMapGlyph(unsigned int code, const std::string& face, unsigned int fontSize, unsigned int column, unsigned int row,
             unsigned int cellWidth, unsigned int cellHeight, eKxMapFontStyle faceStyle);
  KxMapGlyph(const KxMapGlyph&) = delete;
  KxMapGlyph& operator=(const KxMapGlyph&) = delete;

  unsigned int GetCode() const { return m_code; }
  const std::string& GetFace() const { return m_face; }
  eKxMapFontStyle GetFaceStyle() const { return m_faceStyle; }
  unsigned int GetFontSize() const { return m_fontSize; }
  unsigned int GetColumn() const { return m_column; }
  unsigned int GetRow() const { return m_row; }
  // The cell size in texels.
  unsigned int GetWidth() const { return m_cellWidth; }
  unsigned int GetHeight() const { return m_cellHeight; }
  bool IsLoaded() const { return m_loaded.load(std::memory_order_acquire); }
  // False for a glyph that failed to render (SetNoInk).
  bool HasInk() const { return !m_noInk.load(std::memory_order_acquire); }
  // The quad its ink covers, in cell texels: the cell size, 0 without ink,
  // so text holding such a glyph draws nothing in its place.
  unsigned int GetInkWidth() const { return HasInk() ? m_cellWidth : 0; }
  unsigned int GetInkHeight() const { return HasInk() ? m_cellHeight : 0; }
  const std::shared_ptr<KxMapGlyphInfo>& GetInfo() const { return m_info; }
  const Kx::math::Point2f& GetLowerLeftTexCoord() const { return m_lowerLeft; }
  const Kx::math::Point2f& GetUpperRightTexCoord() const { return m_upperRight; }
  // Cell width x height texels of luminance and alpha; empty before the data
  // arrives and after the upload.
  const KxByteArray& GetCellBitmap() const { return m_cellBitmap; }

  // Stores the rendered glyph: the bitmap is centred in a new cell bitmap
  // (white, the coverage in alpha; one larger than the cell is cropped around
  // its centre) and the info's origin and centre move by the same offset.
  // Luminance-alpha bitmaps give their second byte, any other format its
  // only byte. A bitmap whose pixels are fewer than its size needs is
  // refused with an Error: false, and the glyph keeps no cell bitmap.
  bool SetData(const std::shared_ptr<KxMapGlyphInfo>& info, const KxBitmap& bitmap);

  // The atlas, on the rendering thread, in this order.
  void SetTexCoords(const Kx::math::Point2f& lowerLeft, const Kx::math::Point2f& upperRight);
  void ReleaseCellBitmap() { m_cellBitmap.reset(); }
  void SetLoaded() { m_loaded.store(true, std::memory_order_release); }
  // A glyph that failed to render is present with no ink: it keeps the
  // metrics it was given (a pen advances by them, or by nothing without
  // them), drops its cell and counts as loaded, so the text holding it lays
  // out now rather than waiting for a cell that never comes. Any thread; its
  // cell is never queued for upload.
  void SetNoInk();

  // The metrics at render size s: the rasterised ones times s over the
  // rasterised size. A glyph rasterised at size 0 or without info scales by 0.
  float GetScaleAdjust(unsigned int size) const;
  Kx::math::Point2f GetOrigin(unsigned int size) const;
  Kx::math::Point2f GetCenter(unsigned int size) const;
  float GetHorizontalAdvance(unsigned int size) const;
  float GetVerticalAdvance(unsigned int size) const;

 private:
  std::atomic<bool> m_loaded{false};
  std::atomic<bool> m_noInk{false};
  const unsigned int m_code;
  const std::string m_face;
  const eKxMapFontStyle m_faceStyle;
  const unsigned int m_fontSize;
  const unsigned int m_column;
  const unsigned int m_row;
  std::shared_ptr<KxMapGlyphInfo> m_info;
  KxByteArray m_cellBitmap;
  const unsigned int m_cellWidth;
  const unsigned int m_cellHeight;
  Kx::math::Point2f m_lowerLeft{0, 0};
  Kx::math::Point2f m_upperRight{0, 0};
};
