/*
 * Turns engine requests for traffic tiles into decoder objects and passes them to the protobuf
 * tile source. Prefetches and the address version go straight to that source, and without one
 * nothing is asked for. RequestTile and CancelRequest share m_requests, which pairs an engine
 * request with a weak pointer to its decoder, so the map never keeps a decoder alive.
 */
#include "GenericProxy/Decoders/KxProtoBufToTrafficDataProxyTSI.h"

#include "GenericProxy/Decoders/IKxTrafficProtoBufProxy.h"
#include "RenderEngine/Proxy/KxMapTrafficData.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxTraffic");

std::shared_ptr<KxProtoBufToTrafficDataProxyTSI> KxProtoBufToTrafficDataProxyTSI::Create(
    const std::shared_ptr<IKxTrafficProtoBufProxy>& proxy, const std::shared_ptr<PositionQueue>& queue,
    eKxSpeedUnits units) {
  // The constructor is private, out of reach of std::make_shared, hence the plain new.
  return std::shared_ptr<KxProtoBufToTrafficDataProxyTSI>(new KxProtoBufToTrafficDataProxyTSI(proxy, queue, units));
}

KxProtoBufToTrafficDataProxyTSI::KxProtoBufToTrafficDataProxyTSI(const std::shared_ptr<IKxTrafficProtoBufProxy>& proxy,
                                                                 const std::shared_ptr<PositionQueue>& queue,
                                                                 eKxSpeedUnits units)
    : m_protoBufProxy(proxy),
      m_requests(KxPruning::HeldElsewhere<KxMapTrafficData>, KxPruning::NotExpired<IKxTrafficProtoBufData>),
      m_queue(queue),
      m_units(units) {}

uint64_t KxProtoBufToTrafficDataProxyTSI::AddressVersion() const {
  return m_protoBufProxy ? m_protoBufProxy->AddressVersion() : 0;
}

bool KxProtoBufToTrafficDataProxyTSI::PrefetchSupported() const {
  return m_protoBufProxy && m_protoBufProxy->PrefetchSupported();
}

void KxProtoBufToTrafficDataProxyTSI::RequestTilePrefetch(const KxMapTileId& id) {
  if (m_protoBufProxy) m_protoBufProxy->RequestTilePrefetch(id);
}

void KxProtoBufToTrafficDataProxyTSI::RequestTile(const std::shared_ptr<KxMapTrafficData>& request) {
  if (!request || !m_protoBufProxy) return;
  KX_LOG(s_topic, LogLevel_Info) << "requesting: " << request->GetTileId();
  // The units, threshold and count are copied here, so a setter called while the tile is under way
  // does not touch it.
  auto decoder = std::make_shared<KxProtoBufToTrafficDataTSI>(request, m_queue, m_units, m_threshold, m_count);
  m_protoBufProxy->RequestTile(decoder);
  m_requests.insert(request, decoder);
  KX_LOG(s_topic, LogLevel_Verbose) << "request proto2traffic pending: " << m_requests.size();
}

void KxProtoBufToTrafficDataProxyTSI::CancelRequest(const std::shared_ptr<KxMapTrafficData>& request) {
  if (!request || !m_protoBufProxy) return;
  const auto inFlight = m_requests.extract(request);
  if (!inFlight) return;
  // The map holds the decoder weakly: when the lock yields nothing, no object is left to pass to
  // the source.
  if (const std::shared_ptr<IKxTrafficProtoBufData> decoder = inFlight->lock()) m_protoBufProxy->CancelRequest(decoder);
  KX_LOG(s_topic, LogLevel_Verbose) << "cancel proto2traffic pending: " << m_requests.size();
}
