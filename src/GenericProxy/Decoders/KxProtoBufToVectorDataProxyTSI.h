#pragma once
// The vector data source that the engine sees: for each engine request it
// makes a vector tile decoder, hands the decoder to the protobuf tile source
// as its requester and remembers the pair, so the engine can cancel its
// request. Every decoder shares the traffic position queue given here.
#include <memory>
#include <string>

#include "RenderEngine/Proxy/KxPruningMap.h"
#include "GenericProxy/Decoders/KxProtoBufToVectorDataTSI.h"
#include "RenderEngine/Proxy/IKxMapVectorDataProxy.h"

class IKxVDProtoBufData;
class IKxVDProtoBufProxy;

class KxProtoBufToVectorDataProxyTSI : public IKxMapVectorDataProxy,
                                       public std::enable_shared_from_this<KxProtoBufToVectorDataProxyTSI> {
 public:
  using PositionQueue = KxProtoBufToVectorDataTSI::PositionQueue;

  // Either may be empty: without a tile source nothing is requested, without
  // a queue no traffic positions are recorded.
  static std::shared_ptr<KxProtoBufToVectorDataProxyTSI> Create(const std::shared_ptr<IKxVDProtoBufProxy>& protoBufProxy,
                                                                const std::shared_ptr<PositionQueue>& queue);

  bool PrefetchSupported() const override;
  void RequestTilePrefetch(const KxMapTileId& id) override;
  // Request and cancel come from the tile builder's thread only. Only the
  // decoder completes the request, never a cancel.
  void RequestTile(const std::shared_ptr<KxMapVectorData>& request) override;
  void CancelRequest(const std::shared_ptr<KxMapVectorData>& request) override;
  // The tile source's.
  uint64_t AddressVersion() const override;

 private:
  KxProtoBufToVectorDataProxyTSI(const std::shared_ptr<IKxVDProtoBufProxy>& protoBufProxy,
                                 const std::shared_ptr<PositionQueue>& queue);

  const std::shared_ptr<IKxVDProtoBufProxy> m_protoBufProxy;
  KxPruningMap<std::shared_ptr<KxMapVectorData>, std::weak_ptr<IKxVDProtoBufData>> m_requests;
  const std::shared_ptr<PositionQueue> m_queue;
};
