#pragma once
// A data-source factory whose only data source is vector tiles from a tile
// service, next to the resource and glyph proxies it is given: the render
// command and the engine and renderer tests load the synthetic town with it.
//
//   server.ServeFolder("/vector/", Kx::Tools::TownFolder() + "/vector");
//   auto factory = Kx::Tools::VectorOnlyProxyFactory::Create(server.Url("/vector"), files, glyphs);
//   engine->SetProxyFactory(factory);
#include <memory>
#include <string>

#include "GenericProxy/KxProtoBufToVectorDataTSI.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"

class KxNetworkResourceProxy;
class KxProtoBufToVectorDataProxyTSI;
class KxVectorProtoBufProxy;

namespace Kx {
namespace Tools {

class VectorOnlyProxyFactory : public NullProxyFactory {
 public:
  using PositionQueue = KxProtoBufToVectorDataTSI::PositionQueue;

  // Vector tiles come from <vectorBaseUrl>/<level>/<row>/<column> over a
  // network proxy of the factory's own. `resources` answers resource
  // requests (textures, shaders) and `glyphs` glyph requests; either may be
  // empty.
  static std::shared_ptr<VectorOnlyProxyFactory> Create(const std::string& vectorBaseUrl,
                                                        std::shared_ptr<IKxMapResourceProxy> resources = nullptr,
                                                        std::shared_ptr<IKxMapGlyphProxy> glyphs = nullptr);

  std::shared_ptr<IKxMapResourceProxy> GetResourceProxy() override { return m_resources; }
  std::shared_ptr<IKxMapGlyphProxy> GetGlyphProxy() override { return m_glyphs; }
  std::shared_ptr<IKxMapVectorDataProxy> GetVectorDataProxy() override;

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
};

}  // namespace Tools
}  // namespace Kx
