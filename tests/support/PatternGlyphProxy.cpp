/*
 * Answers glyph requests from a formula instead of a font, so expected pixels can be computed
 * without rendering. Bitmap and Cell both draw on Alpha, which keeps what is delivered and what a
 * test expects in step. Failures, advances and kerning are set per code under a mutex, and each
 * request reads them when it arrives, so they must be set before the request they are meant for.
 */
#include "support/PatternGlyphProxy.h"

#include "RenderEngine/Proxy/KxMapGlyphData.h"
#include "RenderEngine/Text/KxMapGlyphInfo.h"

namespace Kx {
namespace Test {

uint8_t PatternGlyphProxy::Alpha(unsigned int code, uint32_t column, uint32_t row) {
  // The remainder is 0 to 254, so the result is 1 to 255. Code 65 at column 2, row 3 gives 2015 +
  // 14 + 39 = 2068, remainder 28, alpha 29.
  return uint8_t(1 + (code * 31 + column * 7 + row * 13) % 255);
}

KxBitmap PatternGlyphProxy::Bitmap(unsigned int code) {
  std::vector<uint8_t> pixels;
  // Rows run from the top index on, two bytes per texel (luminance, then alpha), which makes 10 *
  // 12 * 2 = 240 bytes.
  for (uint32_t r = 0; r < kHeight; ++r)
    for (uint32_t c = 0; c < kWidth; ++c) pixels.insert(pixels.end(), {255, Alpha(code, c, r)});
  return KxBitmap(pixels.data(), uint32_t(pixels.size()), kWidth, kHeight,
                  Graphics::eColorFormat_LuminanceAlpha, {0});
}

std::vector<uint8_t> PatternGlyphProxy::Cell(unsigned int code, uint32_t cellWidth, uint32_t cellHeight) {
  // The cell must be at least as large as the bitmap, because these subtractions are unsigned. A
  // 16 x 16 cell gives dx 3 and dy 2; when the spare room is odd, the extra column or row falls
  // after the bitmap.
  const uint32_t dx = (cellWidth - kWidth) / 2;
  const uint32_t dy = (cellHeight - kHeight) / 2;
  std::vector<uint8_t> cell;
  for (uint32_t r = 0; r < cellHeight; ++r)
    for (uint32_t c = 0; c < cellWidth; ++c) {
      const bool inside = c >= dx && c < dx + kWidth && r >= dy && r < dy + kHeight;
      cell.insert(cell.end(), {255, inside ? Alpha(code, c - dx, r - dy) : uint8_t(0)});
    }
  return cell;
}

void PatternGlyphProxy::RequestGlyph(const std::shared_ptr<KxMapGlyphData>& request) {
  const unsigned int code = request->GetCode();
  bool fail;
  bool metricsFirst = false;
  std::pair<float, float> advance{float(kWidth), float(kHeight)};
  std::map<unsigned int, int> kerning;
  {
    // The settings are copied out under the lock and the request is answered after its release, so
    // a completion that calls back into this proxy does not deadlock on the mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before the outcome is chosen, so failing requests are listed too, and repeated ones
    // once per request.
    m_requests.push_back(code);
    const auto failing = m_failing.find(code);
    fail = failing != m_failing.end();
    if (fail) metricsFirst = failing->second;
    const auto advanceFound = m_advances.find(code);
    if (advanceFound != m_advances.end()) advance = advanceFound->second;
    const auto found = m_kerning.find(code);
    if (found != m_kerning.end()) kerning = found->second;
  }
  if (fail && !metricsFirst) {
    request->SetRequestResult(eKxMapRequestResult_Fail);
    return;
  }
  auto info = std::make_shared<KxMapGlyphInfo>();
  info->code = code;
  info->glyphIndex = code;
  info->fontSize = request->GetFontSize();
  info->fontFace = request->GetFontFace();
  info->advanceX = advance.first;
  info->advanceY = advance.second;
  info->centerX = kWidth / 2.0f;
  info->centerY = kHeight / 2.0f;
  for (const auto& entry : kerning) info->kerning.emplace(entry.first, math::Vec2<int>(entry.second, 0));
  // The glyph goes in before the result, so whoever reacts to the completion finds it in place,
  // even when the result is Fail.
  request->SetGlyph(info, Bitmap(code));
  request->SetRequestResult(fail ? eKxMapRequestResult_Fail : eKxMapRequestResult_Complete);
}

void PatternGlyphProxy::FailCode(unsigned int code, bool metricsFirst) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A second call for the same code replaces its mode; no call takes the mark away again.
  m_failing[code] = metricsFirst;
}

void PatternGlyphProxy::SetAdvance(unsigned int code, float advanceX, float advanceY) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_advances[code] = std::make_pair(advanceX, advanceY);
}

void PatternGlyphProxy::SetKerning(unsigned int code, unsigned int next, int x) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_kerning[code][next] = x;
}

std::vector<unsigned int> PatternGlyphProxy::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

}  // namespace Test
}  // namespace Kx
