/*
 * Assembles a data-source factory that offers vector tiles, caller-supplied resources and glyphs,
 * and optionally traffic. Create builds the chain from the bottom up: one network source, the tile
 * proxies that fetch through it, and the decoders that read from those. The vector and traffic
 * decoders are joined by one position queue, so it has to exist before either of them. The getters
 * hand out what Create has stored.
 */
#include "support/VectorOnlyProxyFactory.h"

#include "GenericProxy/Decoders/KxProtoBufToTrafficDataProxyTSI.h"
#include "GenericProxy/Decoders/KxProtoBufToVectorDataProxyTSI.h"
#include "GenericProxy/Decoders/KxTrafficProtoBufProxy.h"
#include "GenericProxy/Decoders/KxVectorProtoBufProxy.h"
#include "GenericProxy/Network/KxNetworkResourceProxy.h"

namespace Kx {
namespace Tools {

namespace {
// As the full factory has them: threads per request source, tiles whose
// traffic positions are kept, the speed icons' least free flow (mph) and
// count.
const unsigned kNetworkThreads = 4;
const unsigned kPositionTiles = 100;
const double kSpeedIconFreeFlowMph = 49.0;
const unsigned kSpeedIconsPerTile = 1;
}  // namespace

std::shared_ptr<VectorOnlyProxyFactory> VectorOnlyProxyFactory::Create(const std::string& vectorBaseUrl,
                                                                       std::shared_ptr<IKxMapResourceProxy> resources,
                                                                       std::shared_ptr<IKxMapGlyphProxy> glyphs,
                                                                       const std::string& trafficBaseUrl) {
  std::shared_ptr<VectorOnlyProxyFactory> factory(new VectorOnlyProxyFactory);
  factory->m_resources = std::move(resources);
  factory->m_glyphs = std::move(glyphs);
  // The vector and traffic tile proxies both use this one source, so they share its threads.
  factory->m_network = KxNetworkResourceProxy::Create(kNetworkThreads);
  factory->m_tiles = KxVectorProtoBufProxy::Create(factory->m_network);
  factory->m_tiles->SetBaseURL(vectorBaseUrl);
  // The same queue is passed to both decoders; giving each its own would cut the link between the
  // roads' positions and the traffic.
  factory->m_positions = std::make_shared<PositionQueue>(kPositionTiles);
  factory->m_vectorData = KxProtoBufToVectorDataProxyTSI::Create(factory->m_tiles, factory->m_positions);
  // Without a traffic address neither traffic member is assigned, and GetTrafficProxy has no proxy
  // to offer.
  if (!trafficBaseUrl.empty()) {
    factory->m_trafficTiles = KxTrafficProtoBufProxy::Create(factory->m_network);
    factory->m_trafficTiles->SetBaseURL(trafficBaseUrl);
    factory->m_trafficData = KxProtoBufToTrafficDataProxyTSI::Create(factory->m_trafficTiles, factory->m_positions,
                                                                     eKxSpeedUnits_MilesPerHour);
    // The threshold is in miles per hour, matching the unit passed to the decoder above; change
    // the two together.
    factory->m_trafficData->setTSIFreeFlowThreshold(kSpeedIconFreeFlowMph);
    factory->m_trafficData->setTSICount(kSpeedIconsPerTile);
  }
  return factory;
}

std::shared_ptr<IKxMapVectorDataProxy> VectorOnlyProxyFactory::GetVectorDataProxy() { return m_vectorData; }

std::shared_ptr<IKxMapTrafficProxy> VectorOnlyProxyFactory::GetTrafficProxy() { return m_trafficData; }

}  // namespace Tools
}  // namespace Kx
