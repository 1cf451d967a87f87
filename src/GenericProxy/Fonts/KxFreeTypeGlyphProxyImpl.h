#pragma once
// The FreeType library of the glyph source and the two steps of a glyph:
// rendering it in a face, then measuring it and handing metrics and bitmap
// to the request. Not thread-safe: the glyph source calls it under its mutex.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "RenderEngine/Gpu/KxBitmap.h"

class KxFreeTypeFaceData;
class KxMapGlyphData;

class KxFreeTypeGlyphProxyImpl {
 public:
  // Initialises the library; on failure, with an Error,
  // GetLibrary() is null and no face will load.
  KxFreeTypeGlyphProxyImpl();
  ~KxFreeTypeGlyphProxyImpl();
  KxFreeTypeGlyphProxyImpl(const KxFreeTypeGlyphProxyImpl&) = delete;
  KxFreeTypeGlyphProxyImpl& operator=(const KxFreeTypeGlyphProxyImpl&) = delete;

  FT_Library GetLibrary() const { return m_library; }

  // Sets the request's pixel size (RenderSize) and renders its character
  // into the face's glyph slot; true on success. The first limited size of
  // each face, style and asked size is logged as a Warning.
  bool Render(KxFreeTypeFaceData& face, const KxMapGlyphData& request);
  // Measures the rendered glyph (with its kerning before the ASCII
  // characters) and stores it in the request with SetGlyph, its font size
  // the one rendered. False, with nothing stored, when the slot holds a
  // bitmap of a kind it cannot copy.
  bool Deliver(KxFreeTypeFaceData& face, KxMapGlyphData& request);

  // The pixel size a request renders at: its font size, at most the side of
  // the largest bitmap its atlas cell takes. A larger glyph could only be
  // cut to the cell, and FreeType would first rasterise all of it (seconds
  // for a size of 20,000); the glyph's metrics scale to the asked size.
  static unsigned int RenderSize(const KxMapGlyphData& request);

  // The luminance-alpha copy of a rendered bitmap, cut to at most maxWidth
  // columns from the left and maxHeight rows from the top: luminance 255 and
  // the coverage as alpha, the bottom row first. 8-bit grey and 1-bit mono
  // (0 or 255) bitmaps of either row order; nothing for any other pixel mode
  // of a bitmap that is not empty.
  static std::optional<KxBitmap> CopyCoverage(const FT_Bitmap& source, uint32_t maxWidth, uint32_t maxHeight);

 private:
  FT_Library m_library = nullptr;
  // Face, style and asked size of the requests limited so far.
  std::set<std::tuple<std::string, int, unsigned int>> m_limited;
};
