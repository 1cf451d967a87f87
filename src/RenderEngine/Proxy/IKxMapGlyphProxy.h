/*
 * Lets a caller ask for a glyph and later cancel with the same kind of shared request object.
 */
#pragma once
// The source of rendered glyphs.
#include <memory>

class KxMapGlyphData;

class IKxMapGlyphProxy {
 public:
  virtual ~IKxMapGlyphProxy() = default;
  virtual void RequestGlyph(const std::shared_ptr<KxMapGlyphData>& request) = 0;
  virtual void CancelRequest(const std::shared_ptr<KxMapGlyphData>& request) = 0;
};
