/*
 * Answers a glyph request before returning, with a solid box whose metrics and bitmap come from
 * the same two constants.
 */
#include "support/BoxGlyphSource.h"

#include <cstdint>
#include <vector>

#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Proxy/KxMapGlyphData.h"
#include "RenderEngine/Text/KxMapGlyphInfo.h"

namespace Kx {
namespace Fuzz {

void BoxGlyphSource::RequestGlyph(const std::shared_ptr<KxMapGlyphData>& request) {
  if (!request) return;
  auto info = std::make_shared<KxMapGlyphInfo>();
  info->code = request->GetCode();
  // The code doubles as the index, so different codes never share one.
  info->glyphIndex = request->GetCode();
  info->fontSize = request->GetFontSize();
  info->fontFace = request->GetFontFace();
  info->advanceX = float(kWidth);
  info->advanceY = float(kHeight);
  info->centerX = kWidth / 2.0f;
  info->centerY = kHeight / 2.0f;
  // Luminance and alpha, both full.
  const std::vector<uint8_t> pixels(2 * kWidth * kHeight, 255);
  // Two bytes a pixel: 2 * 10 * 12 = 240 in all.
  request->SetGlyph(info, KxBitmap(pixels.data(), uint32_t(pixels.size()), kWidth, kHeight,
                                   Graphics::eColorFormat_LuminanceAlpha, {0}));
  // Set last, so a request marked complete already holds its glyph.
  request->SetRequestResult(eKxMapRequestResult_Complete);
}

}  // namespace Fuzz
}  // namespace Kx
