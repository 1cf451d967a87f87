#pragma once
// The engine around a fuzz target's bytes, without a GPU: the data sources
// the host's factory makes (vector, traffic, landmark and raster sources,
// over ServedResources in place of the caches and the network unless a
// target gives them a resource proxy of its own; only the
// imagery metadata goes to a server of KxRasterServiceSettings), and what
// the engine gives its tiles (a device without GL, texture loader, glyph
// server with the box glyph source, render-package queue, one view
// configuration of the built-in document and the engine's tile builder).
// Tiles are requested through the tile builder as a view asks for them, and
// Frames serves the downloads and delivers the queued packages as the
// engine's frames do.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Engine/KxMapTileBuilder.h"
#include "foundation/Math/QuadCoord.h"
#include "support/ServedResources.h"

class KxGenericRasterTileProxy;
class KxMapConf;
class KxMapGlyphServer;
class KxMapStyleParamsFactory;
class KxMapTextureLoader;
class KxMapTile;
class KxMapTileRouteProxy;

namespace Kx {
namespace Fuzz {

class EngineParts {
 public:
  // Where the sources fetch from; ServedResources answers by these prefixes.
  // They name the loopback port no service listens on, so a download that
  // gets past the served resources (a caching proxy's) fails at once,
  // without leaving the machine.
  static const char* const kVectorUrl;
  static const char* const kTrafficUrl;
  static const char* const kLandmarkUrl;

  // A vector tile that names one landmark block, as the town's tiles do
  // (the tile at level 4, row 5, column 8 asks for it).
  static std::vector<uint8_t> BlockNamingTile();

  EngineParts();
  ~EngineParts();

  // Fresh data sources and no served bytes, the requests sent so far
  // cancelled: nothing of one input reaches the next (the traffic positions
  // live in the sources).
  void Reset();
  ServedResources& Resources() { return *m_resources; }
  // The raster source, made on first use (its imagery providers then load
  // their metadata) and kept for every input.
  const std::shared_ptr<KxGenericRasterTileProxy>& RasterSource();
  // Drops the raster source: the next one made loads the imagery metadata
  // afresh.
  void ResetRaster();
  // The sources made from now on (by Reset, and the next raster source)
  // read through `resources` instead of the served resources; null goes
  // back to those.
  void UseResources(const std::shared_ptr<IKxMapResourceProxy>& resources);

  // A tile the view shows with `mask`, its requests sent.
  std::shared_ptr<KxMapTile> Request(const math::QuadCoord& qc, ViewShowConfigMask mask);
  // The tile's missing kinds requested again, as the next frame's view does
  // (landmarks wait for the vector data).
  void RequestAgain(const std::shared_ptr<KxMapTile>& tile, ViewShowConfigMask mask);
  // Queues the tile's label rebuilds at that text zoom and serves them.
  void RebuildLabels(const std::shared_ptr<KxMapTile>& tile, float textZoom);
  // Frames: each serves the waiting downloads, pumps the texture loader,
  // uploads glyphs and delivers the queued packages. The packages still
  // waiting after the last.
  size_t Frames(int count);

  const std::shared_ptr<Graphics::RenderInterface>& Device() const { return m_device; }
  const std::shared_ptr<KxMapTextureLoader>& TextureLoader() const { return m_loader; }
  const std::shared_ptr<KxMapTileBuilder::RenderPackageQueue>& Packages() const { return m_packages; }
  const std::shared_ptr<KxMapStyleParamsFactory>& Styles() const { return m_styles; }

 private:
  class Sources;

  std::shared_ptr<Graphics::RenderInterface> m_device;
  std::weak_ptr<Graphics::RenderInterface> m_weakDevice;
  std::shared_ptr<ServedResources> m_resources;
  std::shared_ptr<Sources> m_sources;
  std::shared_ptr<KxMapConf> m_engineConf;
  std::shared_ptr<KxMapTextureLoader> m_loader;
  std::shared_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<KxMapConf> m_viewConf;
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
  std::shared_ptr<KxMapTileRouteProxy> m_routes;
  std::shared_ptr<KxMapTileBuilder::RenderPackageQueue> m_packages;
  std::unique_ptr<KxMapTileBuilder> m_tileBuilder;
};

}  // namespace Fuzz
}  // namespace Kx
