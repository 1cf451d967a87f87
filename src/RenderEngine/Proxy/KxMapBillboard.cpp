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

KxMapBillboard::KxMapBillboard(const KxMapAnnotationParams& params_, KxMapGlyphServer& glyphServer,
                               const std::shared_ptr<const IKxMapEngine::Pickable>& pickable_)
    : KxMapBillboard(params_, AskGlyphs(params_, glyphServer), pickable_) {}

KxMapGlyphString KxMapBillboard::AskGlyphs(const KxMapAnnotationParams& params, KxMapGlyphServer& glyphServer) {
  return glyphServer.GetGlyphString(KxUTF8StringToUnicodeString(params.GetText()), params.GetFontFace(),
                                    static_cast<eKxMapFontStyle>(params.GetFontFaceStyle()),
                                    static_cast<unsigned int>(params.GetFontSize()),
                                    static_cast<unsigned int>(params.GetFontHaloSize()));
}
