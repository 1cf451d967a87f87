#pragma once
// The request through which an annotation source fills one tile's icons. The
// source may read which layers the tile wants rebuilt, clears the layers it
// replaces, creates the annotations and then completes the request once, all
// on one thread.
#include <memory>
#include <set>
#include <string>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Proxy/KxMapTileDataRequest.h"

class KxMapAnnotationData : public KxMapTileDataRequest {
 public:
  explicit KxMapAnnotationData(bool lowDetail_) : lowDetail(lowDetail_) {}

  // An icon with its text; the pickable, which may be empty, is what picking
  // the icon returns.
  virtual void CreateAnnotation(KxMapAnnotationParams params,
                                const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) = 0;
  // A style's parameters to start an annotation's own from.
  virtual KxMapAnnotationParams GetDefaultAnnotationParams(const std::string& styleKey, unsigned int zoom) const = 0;
  // The layer's icons on the tile are replaced by those of this request.
  virtual void ClearAnnotationLayer(eKxMapLayer layer) = 0;
  // The annotation layers the tile wants rebuilt.
  virtual std::set<eKxMapLayer> RequestedLayers() = 0;

  // For the source: the view shows its low-detail variant.
  const bool lowDetail;
};
