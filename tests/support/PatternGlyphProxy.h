#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Proxy/IKxMapGlyphProxy.h"

namespace Kx {
namespace Test {

// A glyph source that renders synchronously on the caller's thread, as the
// FreeType source does: each code becomes a kWidth x kHeight luminance-alpha
// bitmap of a pattern tests can predict, delivered with SetGlyph and then
// Complete. Codes marked failing complete with Fail instead, after their
// metrics and bitmap when marked so. Each glyph
// advances kWidth by kHeight at the requested size unless a code is given
// other advances, with its centre in the middle of the bitmap, its origin
// at the bitmap's corner and no kerning unless one is set.
class PatternGlyphProxy : public IKxMapGlyphProxy {
 public:
  static constexpr uint32_t kWidth = 10;
  static constexpr uint32_t kHeight = 12;

  // The coverage of texel (column, row) of a code's bitmap; never 0.
  static uint8_t Alpha(unsigned int code, uint32_t column, uint32_t row);
  static KxBitmap Bitmap(unsigned int code);
  // The cell the atlas uploads for a code: luminance 255, the pattern's
  // alpha centred in a cellWidth x cellHeight cell, 0 around it.
  static std::vector<uint8_t> Cell(unsigned int code, uint32_t cellWidth, uint32_t cellHeight);

  void RequestGlyph(const std::shared_ptr<KxMapGlyphData>& request) override;
  void CancelRequest(const std::shared_ptr<KxMapGlyphData>&) override {}

  // Fails the code's later renderings; with `metricsFirst` the glyph's
  // metrics and bitmap are delivered before the failure.
  void FailCode(unsigned int code, bool metricsFirst = false);
  // The advances of a code's later renderings.
  void SetAdvance(unsigned int code, float advanceX, float advanceY);
  // The x kerning after `code` when `next` follows (glyph indices are the
  // codes); for glyphs requested from now on.
  void SetKerning(unsigned int code, unsigned int next, int x);
  // The codes requested so far, in order.
  std::vector<unsigned int> Requests() const;

 private:
  mutable std::mutex m_mutex;
  // Failing codes, each with whether its metrics come first.
  std::map<unsigned int, bool> m_failing;
  std::map<unsigned int, std::pair<float, float> > m_advances;
  std::map<unsigned int, std::map<unsigned int, int>> m_kerning;
  std::vector<unsigned int> m_requests;
};

}  // namespace Test
}  // namespace Kx
