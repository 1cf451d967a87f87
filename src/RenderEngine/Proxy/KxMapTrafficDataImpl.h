#pragma once
// The engine's traffic request of one tile. Completion gives the tile its
// traffic flows (traffic id to traffic style key) and the incident icons,
// records whether each held anything, and sets the annotation state and then
// the traffic state. The requests count with the annotation requests in the
// engine statistics.
#include <map>
#include <memory>
#include <string>

#include "RenderEngine/Proxy/KxMapAnnotationCollector.h"
#include "RenderEngine/Proxy/KxMapTrafficData.h"
#include "foundation/Math/KxMapCRC.h"

class KxMapTrafficDataImpl : public KxMapTrafficData {
 public:
  using RenderPackageQueue = KxMapAnnotationCollector::RenderPackageQueue;

  // The tile must be given.
  KxMapTrafficDataImpl(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                       const std::shared_ptr<KxMapTile>& tile,
                       const std::shared_ptr<RenderPackageQueue>& renderPackages,
                       const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                       const std::shared_ptr<KxMapStyleParamsFactory>& styles, bool billboardIconsAsBillboardLabels,
                       bool lowDetail);
  ~KxMapTrafficDataImpl() override;

  const KxMapTileId& GetTileId() const override { return m_icons.GetTileId(); }
  // Counts the result; for a tile still alive that has not withdrawn the
  // request: Complete queues the incident icon builder and hands over the
  // flows, NotFound leaves the tile drawable without traffic (no flows, the
  // traffic layers' icons cleared), Fail (logged) leaves what the tile had;
  // the result sets the traffic state, and the annotation state while the
  // annotation kind's request is still the one noted when this request was
  // sent. What it writes lands only while the tile has not withdrawn the
  // request.
  void SetRequestResult(eKxMapRequestResult result) override;
  std::function<void()> ReplacedHook() const override { return ReplacedHookFor(eTileDataType_Traffic); }

  // Keyed by the identifier's CRC alone: identifiers of one CRC share a flow.
  void NewTrafficFlow(const std::string& trafficId, const std::string& style) override;
  // Styles other than "billboard_icon" are logged and dropped.
  void CreateAnnotation(KxMapAnnotationParams params,
                        const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) override;
  KxMapAnnotationParams GetDefaultAnnotationParams(const std::string& styleKey, unsigned int zoom) const override;
  void ClearAnnotationLayer(eKxMapLayer layer) override;
  std::set<eKxMapLayer> RequestedLayers() override;

  bool BillboardIconsAsBillboardLabels() const { return m_icons.BillboardIconsAsBillboardLabels(); }

 private:
  KxMapAnnotationCollector m_icons;
  std::shared_ptr<std::map<KxMapCRC, std::string> > m_flows;
};
