/*
 * Builds a billboard from annotation parameters by projecting their position onto the global grid
 * and pairing it with a glyph string, either given or asked of the glyph server.
 */
#include "RenderEngine/Proxy/KxMapBillboard.h"

#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "foundation/Math/GlobalGrid.h"

KxMapBillboard::KxMapBillboard(const KxMapAnnotationParams& params_, const KxMapGlyphString& glyphString_,
                               const std::shared_ptr<const IKxMapEngine::Pickable>& pickable_)
    : position(Kx::math::latLonToGlobal(params_.GetLatitudeDegrees(), params_.GetLongitudeDegrees(),
                                        params_.GetHeightMeters())),
      glyphString(glyphString_),
      params(params_),
      pickable(pickable_) {}

// The glyphs are asked for first, as an argument to the other constructor, which then does all the
// member setup.
KxMapBillboard::KxMapBillboard(const KxMapAnnotationParams& params_, KxMapGlyphServer& glyphServer,
                               const std::shared_ptr<const IKxMapEngine::Pickable>& pickable_)
    : KxMapBillboard(params_, AskGlyphs(params_, glyphServer), pickable_) {}

KxMapGlyphRequest KxMapBillboard::GlyphRequest(const KxMapAnnotationParams& params) {
  // The braces fill the request by position, so their order must match the fields of
  // KxMapGlyphRequest: text, face, style, font size.
  return {KxUTF8StringToUnicodeString(params.GetText()), params.GetFontFace(),
          static_cast<eKxMapFontStyle>(params.GetFontFaceStyle()), static_cast<unsigned int>(params.GetFontSize())};
}

KxMapGlyphString KxMapBillboard::AskGlyphs(const KxMapAnnotationParams& params, KxMapGlyphServer& glyphServer) {
  // Built through GlyphRequest so that both functions describe the same glyphs; the halo size is
  // not among the values set there and is passed separately.
  const KxMapGlyphRequest request = GlyphRequest(params);
  return glyphServer.GetGlyphString(request.text, request.face, request.style, request.fontSize,
                                    static_cast<unsigned int>(params.GetFontHaloSize()));
}
