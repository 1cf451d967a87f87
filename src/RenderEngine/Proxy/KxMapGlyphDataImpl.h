#pragma once
// The request for one atlas glyph. The glyph source stores the rendered
// bitmap in the glyph; completion makes the white glyph cell and its halo
// and queues both for upload into the atlas on the rendering thread.
#include <memory>

#include "RenderEngine/Proxy/KxMapGlyphData.h"

class KxMapGlyph;
class KxMapGlyphBucket;

class KxMapGlyphDataImpl : public KxMapGlyphData {
 public:
  // The halo is blurred over 2 x haloSize - 1 texels (1 for size 0), by the
  // fast separable blur or by a convolution with a radial kernel.
  KxMapGlyphDataImpl(const std::shared_ptr<KxMapGlyph>& glyph, const std::shared_ptr<KxMapGlyphBucket>& bucket,
                     unsigned int haloSize, bool fastHalo);

  unsigned int GetCode() const override;
  const std::string& GetFontFace() const override;
  eKxMapFontStyle GetFontFaceStyle() const override;
  unsigned int GetFontSize() const override;
  // The atlas cell size.
  unsigned int GetMaxBitmapWidth() const override;
  unsigned int GetMaxBitmapHeight() const override;
  // The glyph keeps what it could store even when the bitmap is refused (RGB
  // or RGBA, or larger than the cell), with a Warning.
  bool SetGlyph(const std::shared_ptr<KxMapGlyphInfo>& info, const KxBitmap& bitmap) override;
  // Complete after an accepted glyph queues the cell and its halo; anything
  // else but Pending queues nothing and leaves the glyph present with no ink.
  void SetRequestResult(eKxMapRequestResult result) override;

  unsigned int GetKernelSize() const { return m_kernelSize; }

 private:
  const std::shared_ptr<KxMapGlyph> m_glyph;
  const std::shared_ptr<KxMapGlyphBucket> m_bucket;
  const unsigned int m_kernelSize;
  const bool m_fastHalo;
  bool m_accepted = false;
};
