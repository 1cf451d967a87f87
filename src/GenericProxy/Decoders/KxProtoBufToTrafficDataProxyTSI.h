#pragma once
// The traffic source that the engine sees: for each engine request it makes
// a traffic tile decoder carrying the speed icon settings and the traffic
// position queue, hands the decoder to the protobuf tile source as its
// requester and remembers the pair, so the engine can cancel its request.
#include <memory>
#include <string>

#include "GenericProxy/Decoders/KxProtoBufToTrafficDataTSI.h"
#include "RenderEngine/Proxy/KxPruningMap.h"
#include "RenderEngine/Proxy/IKxMapTrafficProxy.h"

class IKxTrafficProtoBufData;
class IKxTrafficProtoBufProxy;

class KxProtoBufToTrafficDataProxyTSI : public IKxMapTrafficProxy,
                                        public std::enable_shared_from_this<KxProtoBufToTrafficDataProxyTSI> {
 public:
  using PositionQueue = KxProtoBufToTrafficDataTSI::PositionQueue;

  // One speed icon a tile and a free-flow threshold of 0 until set. Without
  // a tile source nothing is requested; without a queue no icon is placed.
  static std::shared_ptr<KxProtoBufToTrafficDataProxyTSI> Create(const std::shared_ptr<IKxTrafficProtoBufProxy>& proxy,
                                                                 const std::shared_ptr<PositionQueue>& queue,
                                                                 eKxSpeedUnits units);

  // The settings reach the requests made after the call. A change of units
  // does not convert a threshold already stored.
  void setUnits(eKxSpeedUnits units) { m_units = units; }
  eKxSpeedUnits getUnits() const { return m_units; }
  // The most speed icons one tile carries; 0 acts as 1.
  void setTSICount(unsigned int count) { m_count = count; }
  // The least free-flow speed, in the units held now, of a flow that gets a
  // speed icon.
  void setTSIFreeFlowThreshold(double value) { m_threshold = toMetersPerSecond(value, m_units); }

  bool PrefetchSupported() const override;
  void RequestTilePrefetch(const KxMapTileId& id) override;
  // Request and cancel come from the tile builder's thread only. Only the
  // decoder completes the request, never a cancel.
  void RequestTile(const std::shared_ptr<KxMapTrafficData>& request) override;
  void CancelRequest(const std::shared_ptr<KxMapTrafficData>& request) override;
  // The tile source's.
  uint64_t AddressVersion() const override;

 private:
  KxProtoBufToTrafficDataProxyTSI(const std::shared_ptr<IKxTrafficProtoBufProxy>& proxy,
                                  const std::shared_ptr<PositionQueue>& queue, eKxSpeedUnits units);

  const std::shared_ptr<IKxTrafficProtoBufProxy> m_protoBufProxy;
  KxPruningMap<std::shared_ptr<KxMapTrafficData>, std::weak_ptr<IKxTrafficProtoBufData>> m_requests;
  const std::shared_ptr<PositionQueue> m_queue;
  eKxSpeedUnits m_units;
  double m_threshold = 0.0;  // metres per second
  unsigned int m_count = 1;
};
