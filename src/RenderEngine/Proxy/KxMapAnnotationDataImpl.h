#pragma once
// The engine's annotation request of one tile. A Complete result queues one
// billboard icon builder for the tile's annotation icons, which replaces the
// cleared layers on delivery, and then marks the annotations loaded. The
// requests count with the traffic requests in the engine statistics.
#include <memory>

#include "RenderEngine/Proxy/KxMapAnnotationCollector.h"
#include "RenderEngine/Proxy/KxMapAnnotationData.h"

class KxMapAnnotationDataImpl : public KxMapAnnotationData {
 public:
  using RenderPackageQueue = KxMapAnnotationCollector::RenderPackageQueue;

  // The tile must be given.
  KxMapAnnotationDataImpl(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                          const std::shared_ptr<KxMapTile>& tile,
                          const std::shared_ptr<RenderPackageQueue>& renderPackages,
                          const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                          const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                          bool billboardIconsAsBillboardLabels, bool lowDetail);
  ~KxMapAnnotationDataImpl() override;

  const KxMapTileId& GetTileId() const override { return m_icons.GetTileId(); }
  // Counts the result; for a tile still alive that has not withdrawn the
  // request sets its annotation state, on Complete after queueing the icon
  // builder.
  void SetRequestResult(eKxMapRequestResult result) override;

  // Styles other than "billboard_icon" are logged and dropped.
  void CreateAnnotation(KxMapAnnotationParams params,
                        const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) override;
  KxMapAnnotationParams GetDefaultAnnotationParams(const std::string& styleKey, unsigned int zoom) const override;
  void ClearAnnotationLayer(eKxMapLayer layer) override;
  std::set<eKxMapLayer> RequestedLayers() override;

  bool BillboardIconsAsBillboardLabels() const { return m_icons.BillboardIconsAsBillboardLabels(); }

 private:
  KxMapAnnotationCollector m_icons;
};
