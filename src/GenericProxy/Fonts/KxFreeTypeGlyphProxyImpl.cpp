/*
 * Turns one character of an open FreeType face into a luminance-alpha bitmap with its metrics and
 * kerning. Render leaves its result in the face's single glyph slot and Deliver reads it from
 * there, so Deliver must follow a successful Render of the same request before that face loads
 * another character. Both take the pixel size from RenderSize, which keeps the reported size equal
 * to the rendered one. CopyCoverage turns FreeType's row layouts into the one layout the request
 * receives.
 */
#include "GenericProxy/Fonts/KxFreeTypeGlyphProxyImpl.h"

#include <algorithm>

#include "GenericProxy/Fonts/KxFreeTypeFaceData.h"
#include "GenericProxy/Fonts/KxFreeTypeGlyphProxy.h"
#include "RenderEngine/Proxy/KxMapGlyphData.h"
#include "RenderEngine/Text/KxMapGlyphInfo.h"
#include "foundation/Log.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxFreeTypeGlyphProxy");

namespace {

// Kerning is looked up only before the ASCII characters, which bounds the
// work per glyph.
constexpr FT_ULong kLastKerningCode = 127;

// Mono rows hold eight texels a byte, the leftmost in the high bit.
uint8_t MonoCoverage(const unsigned char* row, uint32_t column) {
  // Column 10, for example, is bit 5 of byte 1: 10 >> 3 is 1 and 7 - (10 & 7) is 5.
  return (row[column >> 3] >> (7 - (column & 7))) & 1 ? 255 : 0;
}

}  // namespace

KxFreeTypeGlyphProxyImpl::KxFreeTypeGlyphProxyImpl() {
  if (FT_Init_FreeType(&m_library) != 0) {
    KX_LOG(s_topic, Kx::Foundation::LogLevel_Error) << "KxFreeTypeGlyphProxy: failed to initialise FreeType library";
    m_library = nullptr;
  }
}

KxFreeTypeGlyphProxyImpl::~KxFreeTypeGlyphProxyImpl() {
  if (m_library) FT_Done_FreeType(m_library);
}

unsigned int KxFreeTypeGlyphProxyImpl::RenderSize(const KxMapGlyphData& request) {
  // A font size of 48 in a cell of 32 by 40 renders at 32.
  return std::min({request.GetFontSize(), request.GetMaxBitmapWidth(), request.GetMaxBitmapHeight()});
}

bool KxFreeTypeGlyphProxyImpl::Render(KxFreeTypeFaceData& face, const KxMapGlyphData& request) {
  const unsigned int size = RenderSize(request);
  // The set is touched only for a limited size, and emplace reports true only for a new key, so
  // repeats stay silent.
  if (size < request.GetFontSize() &&
      m_limited.emplace(request.GetFontFace(), int(request.GetFontFaceStyle()), request.GetFontSize()).second) {
    KX_LOG(s_topic, Kx::Foundation::LogLevel_Warning)
        << "KxFreeTypeGlyphProxy: font size " << request.GetFontSize() << " of \""
        << KxFreeTypeGlyphProxy::FullFaceName(request.GetFontFace(), request.GetFontFaceStyle())
        << "\" rendered at " << size << ", the largest its atlas cell holds";
  }
  // The size must be set before the load, which scales and rasterises at the face's current size.
  return FT_Set_Pixel_Sizes(face.GetFace(), size, size) == 0 &&
         FT_Load_Char(face.GetFace(), request.GetCode(), FT_LOAD_RENDER) == 0;
}

bool KxFreeTypeGlyphProxyImpl::Deliver(KxFreeTypeFaceData& face, KxMapGlyphData& request) {
  const FT_Face ftFace = face.GetFace();
  const FT_GlyphSlot slot = ftFace->glyph;
  // Copied before anything is stored, so a failure leaves the request untouched.
  std::optional<KxBitmap> bitmap =
      CopyCoverage(slot->bitmap, request.GetMaxBitmapWidth(), request.GetMaxBitmapHeight());
  if (!bitmap) return false;

  auto info = std::make_shared<KxMapGlyphInfo>();
  info->code = request.GetCode();
  info->glyphIndex = FT_Get_Char_Index(ftFace, info->code);
  info->fontSize = RenderSize(request);
  info->fontFace = request.GetFontFace();
  info->originX = float(-slot->bitmap_left);
  // The depth of the bitmap's bottom edge below the baseline: 20 rows with a top of 15 give 5.
  // Widened first because rows is unsigned, and 10 rows with a top of 12 must give -2 rather than
  // wrap.
  info->originY = float(int64_t(slot->bitmap.rows) - slot->bitmap_top);
  // 26.6 fixed point.
  info->advanceX = float(slot->metrics.horiAdvance) / 64.0f;
  info->advanceY = float(slot->metrics.vertAdvance) / 64.0f;
  info->centerX = float(slot->bitmap.width) / 2.0f + info->originX;
  info->centerY = float(info->fontSize) / 3.0f + info->originY;
  if (FT_HAS_KERNING(ftFace)) {
    for (FT_ULong c = 0; c <= kLastKerningCode; ++c) {
      const FT_UInt right = FT_Get_Char_Index(ftFace, c);
      FT_Vector kerning;
      if (FT_Get_Kerning(ftFace, info->glyphIndex, right, FT_KERNING_DEFAULT, &kerning) != 0) continue;
      // The cast truncates toward zero: -96 gives -1, and anything short of a whole pixel gives 0
      // and is dropped below.
      const int x = int(float(kerning.x) / 64.0f);
      const int y = int(float(kerning.y) / 64.0f);
      // A pair that moves nothing sideways is no kerning; the first entry
      // of a glyph index (the missing glyph's among them) stays.
      if (x != 0) info->kerning.emplace(right, Kx::math::Vec2<int>(x, y));
    }
  }
  request.SetGlyph(info, *bitmap);
  return true;
}

std::optional<KxBitmap> KxFreeTypeGlyphProxyImpl::CopyCoverage(const FT_Bitmap& source, uint32_t maxWidth,
                                                              uint32_t maxHeight) {
  const uint32_t w = std::min<uint32_t>(source.width, maxWidth);
  const uint32_t h = std::min<uint32_t>(source.rows, maxHeight);
  const bool empty = w == 0 || h == 0;
  const bool mono = source.pixel_mode == FT_PIXEL_MODE_MONO;
  if (!empty && !mono && source.pixel_mode != FT_PIXEL_MODE_GRAY) return std::nullopt;
  // A blank character such as a space has no pixels but still succeeds, so its advance reaches the
  // request.
  if (empty) return KxBitmap(KxByteArray(), 0, w, h, Kx::Graphics::eColorFormat_LuminanceAlpha, {0});

  const uint64_t bytes = uint64_t(w) * h * 2;
  KxByteArray pixels = KxAllocateBytes(bytes, false);
  if (!pixels) return std::nullopt;
  // A negative pitch stores the rows bottom up: the top row comes last.
  const int64_t pitch = source.pitch;
  // Counts all source rows, not h, so that a cut bitmap keeps its top: with a pitch of -4 and 3
  // rows the top row starts at byte 8.
  const unsigned char* top = source.buffer + (pitch < 0 ? -pitch * (int64_t(source.rows) - 1) : 0);
  for (uint32_t row = 0; row < h; ++row) {
    // Flips the rows: with h of 3, output row 0 reads the third row from the top.
    const unsigned char* in = top + pitch * int64_t(h - 1 - row);
    uint8_t* out = pixels.get() + uint64_t(row) * w * 2;
    for (uint32_t column = 0; column < w; ++column) {
      out[2 * column] = 255;
      out[2 * column + 1] = mono ? MonoCoverage(in, column) : in[column];
    }
  }
  return KxBitmap(pixels, uint32_t(bytes), w, h, Kx::Graphics::eColorFormat_LuminanceAlpha, {0});
}
