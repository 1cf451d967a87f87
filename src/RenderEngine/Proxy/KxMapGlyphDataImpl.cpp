/*
 * Turns one glyph request into a pair of bitmaps for the atlas, or into a glyph without ink. The
 * getters hand the source the glyph's font details and the bucket's cell size as the bitmap limit.
 * SetGlyph has to come before the Complete result, because it fills the glyph and sets the
 * m_accepted flag that SetRequestResult tests. The pixels for the halo are then read back from the
 * glyph, not from the source's bitmap.
 */
#include "RenderEngine/Proxy/KxMapGlyphDataImpl.h"

#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Gpu/KxImageFilters.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphBucket.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Warning;
using Kx::Graphics::eColorFormat_LuminanceAlpha;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapGlyphDataImpl");

// A halo of 3 gives a kernel of 2 * 3 - 1 = 5. Size 0 is handled apart because the unsigned 2 * 0
// - 1 would wrap to a huge value.
KxMapGlyphDataImpl::KxMapGlyphDataImpl(const std::shared_ptr<KxMapGlyph>& glyph,
                                       const std::shared_ptr<KxMapGlyphBucket>& bucket, unsigned int haloSize,
                                       bool fastHalo)
    : m_glyph(glyph), m_bucket(bucket), m_kernelSize(haloSize > 0 ? 2 * haloSize - 1 : 1), m_fastHalo(fastHalo) {}

unsigned int KxMapGlyphDataImpl::GetCode() const { return m_glyph->GetCode(); }
const std::string& KxMapGlyphDataImpl::GetFontFace() const { return m_glyph->GetFace(); }
eKxMapFontStyle KxMapGlyphDataImpl::GetFontFaceStyle() const { return m_glyph->GetFaceStyle(); }
unsigned int KxMapGlyphDataImpl::GetFontSize() const { return m_glyph->GetFontSize(); }
unsigned int KxMapGlyphDataImpl::GetMaxBitmapWidth() const { return m_bucket->GetGlyphWidth(); }
unsigned int KxMapGlyphDataImpl::GetMaxBitmapHeight() const { return m_bucket->GetGlyphHeight(); }

bool KxMapGlyphDataImpl::SetGlyph(const std::shared_ptr<KxMapGlyphInfo>& info, const KxBitmap& bitmap) {
  const bool stored = m_glyph->SetData(info, bitmap);
  // Each call overwrites the flag, so the last bitmap decides whether completion may queue
  // anything.
  m_accepted = stored && bitmap.GetFormat() != Kx::Graphics::eColorFormat_RGB &&
               bitmap.GetFormat() != Kx::Graphics::eColorFormat_RGBA && bitmap.GetWidth() <= GetMaxBitmapWidth() &&
               bitmap.GetHeight() <= GetMaxBitmapHeight();
  if (!m_accepted) {
    KX_LOG(s_topic, LogLevel_Warning) << "KxMapGlyphDataImpl::SetGlyph: unsupported glyph bitmap size or format";
  }
  return m_accepted;
}

void KxMapGlyphDataImpl::SetRequestResult(eKxMapRequestResult result) {
  // Pending must leave before the test below, which would otherwise mark a glyph still being
  // rendered as having no ink.
  if (result == eKxMapRequestResult_Pending) return;
  // Whatever the reason, a glyph that will not render is present with no
  // ink: waiting for it would hold back every text that holds it for ever.
  if (result != eKxMapRequestResult_Complete) {
    m_glyph->SetNoInk();
    return;
  }
  const KxByteArray& cell = m_glyph->GetCellBitmap();
  // The flag starts false, so a source that completes without ever calling SetGlyph also ends
  // here.
  if (!m_accepted || !cell) {
    KX_LOG(s_topic, LogLevel_Warning) << "KxMapGlyphDataImpl::SetRequestResult: glyph " << GetCode()
                                      << " completed without an accepted bitmap; nothing queued";
    m_glyph->SetNoInk();
    return;
  }
  const uint32_t w = m_glyph->GetWidth();
  const uint32_t h = m_glyph->GetHeight();
  // Two bytes per texel, luminance then alpha: a 10 x 12 glyph passes 240 bytes.
  auto glyphBitmap = std::make_shared<KxBitmap>(cell.get(), w * h * 2, w, h, eColorFormat_LuminanceAlpha,
                                                std::vector<uint32_t>{0});
  // White glyph, coverage in alpha.
  KxSetChannel(*glyphBitmap, 0, 255);
  const KxImageResult halo =
      m_fastHalo ? KxGenerateHaloBackground(*glyphBitmap, m_kernelSize)
                 : KxConvolve(glyphBitmap, KxGenerateKernel(m_kernelSize, m_kernelSize, eColorFormat_LuminanceAlpha));
  if (halo.first != eKxImageStatus_Success || !halo.second) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapGlyphDataImpl::SetRequestResult: no halo for glyph " << GetCode()
                                    << " (status " << halo.first << "); nothing queued";
    m_glyph->SetNoInk();
    return;
  }
  // Glyph, white cell and halo travel as one entry, and only this path reaches the queue; each
  // failure above returns first.
  m_bucket->Enqueue({m_glyph, glyphBitmap, halo.second});
}
