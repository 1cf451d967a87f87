#pragma once
// A data-source factory whose only data sources are vector tiles and, when
// asked for, traffic tiles from tile services, next to the resource and
// glyph proxies it is given: the render command and the engine and renderer
// tests load the synthetic town with it.
//
//   server.ServeFolder("/vector/", Kx::Tools::TownFolder() + "/vector");
//   server.ServeQueryFolder("/traffic", Kx::Tools::TownFolder() + "/traffic", {"z", "y", "x"});
//   auto factory = Kx::Tools::VectorOnlyProxyFactory::Create(server.Url("/vector"), files, glyphs,
//                                                            server.Url("/traffic?"));
//   engine->SetProxyFactory(factory);
#include <memory>
#include <string>

#include "GenericProxy/Decoders/KxProtoBufToVectorDataTSI.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"

class KxNetworkResourceProxy;
class KxProtoBufToTrafficDataProxyTSI;
class KxProtoBufToVectorDataProxyTSI;
class KxTrafficProtoBufProxy;
class KxVectorProtoBufProxy;

namespace Kx {
namespace Tools {

class VectorOnlyProxyFactory : public NullProxyFactory {
 public:
  using PositionQueue = KxProtoBufToVectorDataTSI::PositionQueue;

  // Vector tiles come from <vectorBaseUrl>/<level>/<row>/<column> over a
  // network proxy of the factory's own, and traffic tiles, with one speed
  // icon a tile on roads of at least 49 mph, from
  // <trafficBaseUrl>?x=<column>&y=<row>&z=<level>, joining the base's query
  // (no traffic source when empty). `resources` answers resource requests
  // (textures, shaders) and `glyphs` glyph requests; either may be empty.
  static std::shared_ptr<VectorOnlyProxyFactory> Create(const std::string& vectorBaseUrl,
                                                        std::shared_ptr<IKxMapResourceProxy> resources = nullptr,
                                                        std::shared_ptr<IKxMapGlyphProxy> glyphs = nullptr,
                                                        const std::string& trafficBaseUrl = std::string());

  std::shared_ptr<IKxMapResourceProxy> GetResourceProxy() override { return m_resources; }
  std::shared_ptr<IKxMapGlyphProxy> GetGlyphProxy() override { return m_glyphs; }
  std::shared_ptr<IKxMapVectorDataProxy> GetVectorDataProxy() override;
  std::shared_ptr<IKxMapTrafficProxy> GetTrafficProxy() override;

  // Where the decoders record the traffic ids of the roads.
  const std::shared_ptr<PositionQueue>& TrafficPositions() const { return m_positions; }

 private:
  VectorOnlyProxyFactory() = default;

  std::shared_ptr<IKxMapResourceProxy> m_resources;
  std::shared_ptr<IKxMapGlyphProxy> m_glyphs;
  std::shared_ptr<KxNetworkResourceProxy> m_network;
  std::shared_ptr<KxVectorProtoBufProxy> m_tiles;
  std::shared_ptr<PositionQueue> m_positions;
  std::shared_ptr<KxProtoBufToVectorDataProxyTSI> m_vectorData;
  std::shared_ptr<KxTrafficProtoBufProxy> m_trafficTiles;
  std::shared_ptr<KxProtoBufToTrafficDataProxyTSI> m_trafficData;
};

}  // namespace Tools
}  // namespace Kx
