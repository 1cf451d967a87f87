/*
 * Feeds the engine's vector tile requests to the protobuf tile source, wrapping each in a decoder
 * that also carries the position queue given at creation. That queue is the link to traffic: the
 * traffic decoder looks up its icon positions in such a queue, so both sides must be given the
 * same one for speed icons to find their places. m_requests remembers the decoder of a request so
 * that CancelRequest can hand that same decoder back to the source.
 */
#include "GenericProxy/Decoders/KxProtoBufToVectorDataProxyTSI.h"

#include "GenericProxy/Decoders/IKxVDProtoBufProxy.h"
#include "RenderEngine/Proxy/KxMapVectorData.h"
#include "foundation/Init.h"
#include "foundation/Log.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxVectorData");
// The decoders it makes need the style tables.
static Kx::Foundation::Init s_decoderInit(&KxProtoBufToVectorDataTSI::InitDecoder);

std::shared_ptr<KxProtoBufToVectorDataProxyTSI> KxProtoBufToVectorDataProxyTSI::Create(
    const std::shared_ptr<IKxVDProtoBufProxy>& protoBufProxy, const std::shared_ptr<PositionQueue>& queue) {
  return std::shared_ptr<KxProtoBufToVectorDataProxyTSI>(new KxProtoBufToVectorDataProxyTSI(protoBufProxy, queue));
}

KxProtoBufToVectorDataProxyTSI::KxProtoBufToVectorDataProxyTSI(const std::shared_ptr<IKxVDProtoBufProxy>& protoBufProxy,
                                                               const std::shared_ptr<PositionQueue>& queue)
    : m_protoBufProxy(protoBufProxy),
      m_requests(KxPruning::HeldElsewhere<KxMapVectorData>, KxPruning::NotExpired<IKxVDProtoBufData>),
      m_queue(queue) {}

uint64_t KxProtoBufToVectorDataProxyTSI::AddressVersion() const {
  return m_protoBufProxy ? m_protoBufProxy->AddressVersion() : 0;
}

bool KxProtoBufToVectorDataProxyTSI::PrefetchSupported() const {
  return m_protoBufProxy && m_protoBufProxy->PrefetchSupported();
}

void KxProtoBufToVectorDataProxyTSI::RequestTilePrefetch(const KxMapTileId& id) {
  if (m_protoBufProxy) m_protoBufProxy->RequestTilePrefetch(id);
}

void KxProtoBufToVectorDataProxyTSI::RequestTile(const std::shared_ptr<KxMapVectorData>& request) {
  if (!request || !m_protoBufProxy) return;
  KX_LOG(s_topic, Kx::Foundation::LogLevel_Info) << "requesting: " << request->GetTileId();
  // The local shared pointer keeps the decoder alive until the map has its own reference, even if
  // the source lets go of it at once.
  auto decoder = std::make_shared<KxProtoBufToVectorDataTSI>(request, m_queue);
  m_protoBufProxy->RequestTile(decoder);
  m_requests.insert(request, decoder);
}

void KxProtoBufToVectorDataProxyTSI::CancelRequest(const std::shared_ptr<KxMapVectorData>& request) {
  if (!request || !m_protoBufProxy) return;
  if (const auto inFlight = m_requests.extract(request)) {
    if (const std::shared_ptr<IKxVDProtoBufData> decoder = inFlight->lock()) m_protoBufProxy->CancelRequest(decoder);
  }
}
