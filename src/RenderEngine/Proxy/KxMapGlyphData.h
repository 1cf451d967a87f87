#pragma once
// The request for one glyph that the glyph source renders: what to render,
// the largest bitmap the atlas cell takes, and where the result goes.
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Proxy/KxMapDataRequest.h"

class KxBitmap;
struct KxMapGlyphInfo;

class KxMapGlyphData : public KxMapDataRequest {
 public:
  void SetRequestResult(eKxMapRequestResult result) override = 0;
  virtual unsigned int GetCode() const = 0;
  virtual const std::string& GetFontFace() const = 0;
  virtual eKxMapFontStyle GetFontFaceStyle() const = 0;
  // Pixels.
  virtual unsigned int GetFontSize() const = 0;
  virtual unsigned int GetMaxBitmapWidth() const = 0;
  virtual unsigned int GetMaxBitmapHeight() const = 0;
  // Stores the rendered glyph; false when the bitmap is not taken as it is.
  virtual bool SetGlyph(const std::shared_ptr<KxMapGlyphInfo>& info, const KxBitmap& bitmap) = 0;
};
