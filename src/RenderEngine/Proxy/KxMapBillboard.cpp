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
    : KxMapBillboard(params_,
                     glyphServer.GetGlyphString(KxUTF8StringToUnicodeString(params_.GetText()), params_.GetFontFace(),
                                                static_cast<eKxMapFontStyle>(params_.GetFontFaceStyle()),
                                                static_cast<unsigned int>(params_.GetFontSize()),
                                                static_cast<unsigned int>(params_.GetFontHaloSize())),
                     pickable_) {}
