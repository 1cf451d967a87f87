#pragma once
// One icon with its text, ready for the billboard icon builder: the vector,
// traffic and annotation tile data make them from annotation parameters.
#include <memory>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Text/KxMapGlyphRequest.h"
#include "RenderEngine/Text/KxMapGlyphString.h"
#include "foundation/Math/Point.h"

class KxMapGlyphServer;

class KxMapBillboard {
 public:
  // The position is the parameters' latitude, longitude and height in the
  // global grid (absolute, longitude wrapped). The glyph string may be empty
  // or still loading; the pickable may be empty.
  KxMapBillboard(const KxMapAnnotationParams& params, const KxMapGlyphString& glyphString,
                 const std::shared_ptr<const IKxMapEngine::Pickable>& pickable);
  // The glyph string of the parameters' text in their font, face style, size
  // and halo size, from the glyph server.
  KxMapBillboard(const KxMapAnnotationParams& params, KxMapGlyphServer& glyphServer,
                 const std::shared_ptr<const IKxMapEngine::Pickable>& pickable);

  // The glyph string of the parameters' text, as the constructor above asks
  // for it: empty when the atlas has no cell for it.
  static KxMapGlyphString AskGlyphs(const KxMapAnnotationParams& params, KxMapGlyphServer& glyphServer);
  // What AskGlyphs asks of the atlas.
  static KxMapGlyphRequest GlyphRequest(const KxMapAnnotationParams& params);

  Kx::math::Point3d position;
  KxMapGlyphString glyphString;
  KxMapAnnotationParams params;
  std::shared_ptr<const IKxMapEngine::Pickable> pickable;
};
