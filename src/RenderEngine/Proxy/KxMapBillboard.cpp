#include "RenderEngine/Proxy/KxMapBillboard.h"

#include "foundation/Math/GlobalGrid.h"

KxMapBillboard::KxMapBillboard(const KxMapAnnotationParams& params_, const KxMapGlyphString& glyphString_,
                               const std::shared_ptr<const IKxMapEngine::Pickable>& pickable_)
    : position(Kx::math::latLonToGlobal(params_.GetLatitudeDegrees(), params_.GetLongitudeDegrees(),
                                        params_.GetHeightMeters())),
      glyphString(glyphString_),
      params(params_),
      pickable(pickable_) {}
