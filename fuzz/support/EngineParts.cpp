/*
 * Runs the engine's tile building without a real device or network: a null device, resources
 * served from memory and a box glyph source stand below the real loader, glyph server and tile
 * builder. Request starts a tile, and Frames then serves its downloads, pumps the loaders and
 * delivers the render packages that the builder puts in a shared queue. The engine objects are
 * kept between inputs, while Reset cancels what is open, empties the queue and makes most data
 * sources anew. A caller therefore resets first, sets the resources, requests a tile and runs
 * frames.
 */
#include "support/EngineParts.h"

#include <deque>
#include <string>

#include "GenericProxy/Decoders/KxGenericLandmarkProxy.h"
#include "GenericProxy/Raster/KxGenericRasterTileProxy.h"
#include "GenericProxy/Decoders/KxProtoBufToTrafficDataProxyTSI.h"
#include "GenericProxy/Decoders/KxProtoBufToVectorDataProxyTSI.h"
#include "GenericProxy/Decoders/KxTrafficProtoBufProxy.h"
#include "GenericProxy/Decoders/KxVectorProtoBufProxy.h"
#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/IKxMapProxyFactory.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "support/BoxGlyphSource.h"
#include "map.vector.pb.h"
#include "support/NullDevice.h"

namespace Kx {
namespace Fuzz {

const char* const EngineParts::kVectorUrl = "http://127.0.0.1:1/vector/map";
const char* const EngineParts::kTrafficUrl = "http://127.0.0.1:1/traffic/flow";
const char* const EngineParts::kLandmarkUrl = "http://127.0.0.1:1/landmark/v1";

namespace {

// Given to both the route proxy and the tile builder, which must agree on it.
constexpr unsigned kBaseTileSize = 256;
constexpr unsigned kPositionQueueBound = 100;

}  // namespace

// The data sources as the host's factory wires them, over the served
// resources; made afresh for every input.
class EngineParts::Sources : public IKxMapProxyFactory {
 public:
  // Reset builds the sources over m_downloads, so that member has to be set before the body runs.
  explicit Sources(const std::shared_ptr<ServedResources>& resources)
      : m_resources(resources), m_downloads(resources) {
    Reset();
  }

  // Null goes back to the served resources. Sources already made keep the proxy they were given:
  // the vector, traffic and landmark ones change with the next Reset, the raster one only once
  // ResetRaster has dropped it.
  void UseResources(const std::shared_ptr<IKxMapResourceProxy>& resources) {
    m_downloads = resources ? resources : m_resources;
  }

  // The vector and traffic sources are given one position queue, so they are replaced together;
  // renewing only one would leave the two on different queues. The raster source is left as it is.
  void Reset() {
    auto positions = std::make_shared<KxProtoBufToVectorDataTSI::PositionQueue>(kPositionQueueBound);
    auto vector = KxVectorProtoBufProxy::Create(m_downloads);
    vector->SetBaseURL(kVectorUrl);
    m_vector = KxProtoBufToVectorDataProxyTSI::Create(vector, positions);
    auto traffic = KxTrafficProtoBufProxy::Create(m_downloads);
    traffic->SetBaseURL(kTrafficUrl);
    auto trafficData = KxProtoBufToTrafficDataProxyTSI::Create(traffic, positions, eKxSpeedUnits_MilesPerHour);
    // As the host's factory sets them: one icon a tile, from 49 mph.
    trafficData->setTSIFreeFlowThreshold(49.0);
    trafficData->setTSICount(1);
    m_traffic = trafficData;
    auto landmarks = std::make_shared<KxGenericLandmarkProxy>(m_downloads);
    landmarks->SetLandmarkBaseURL(kLandmarkUrl);
    m_landmarks = landmarks;
  }

  // Made on first use and kept: its imagery providers load their metadata
  // once, from the service KxRasterServiceSettings names.
  const std::shared_ptr<KxGenericRasterTileProxy>& Raster() {
    if (!m_raster) m_raster = std::make_shared<KxGenericRasterTileProxy>(m_downloads, "fuzz-key");
    return m_raster;
  }

  // The next call of Raster makes a new source over the m_downloads of that moment. Raster returns
  // a reference to this member, so a caller still holding one sees null until then.
  void ResetRaster() { m_raster.reset(); }

  std::shared_ptr<IKxMapResourceProxy> GetResourceProxy() override { return m_downloads; }
  std::shared_ptr<IKxMapRouteProxy> GetRouteProxy() override { return nullptr; }
  std::shared_ptr<IKxMapTrafficProxy> GetTrafficProxy() override { return m_traffic; }
  std::shared_ptr<IKxMapAnnotationProxy> GetAnnotationProxy() override { return nullptr; }
  std::shared_ptr<IKxMapLandmarkProxy> GetLandmarkProxy() override { return m_landmarks; }
  std::shared_ptr<IKxMapRasterTileProxy> GetRasterTileProxy() override { return Raster(); }
  // The engine's glyph server is made with its own source.
  std::shared_ptr<IKxMapGlyphProxy> GetGlyphProxy() override { return nullptr; }
  std::shared_ptr<IKxMapVectorDataProxy> GetVectorDataProxy() override { return m_vector; }

 private:
  const std::shared_ptr<ServedResources> m_resources;
  // Where the sources made next read.
  std::shared_ptr<IKxMapResourceProxy> m_downloads;
  std::shared_ptr<IKxMapVectorDataProxy> m_vector;
  std::shared_ptr<IKxMapTrafficProxy> m_traffic;
  std::shared_ptr<IKxMapLandmarkProxy> m_landmarks;
  std::shared_ptr<KxGenericRasterTileProxy> m_raster;
};

// The tile's only content is a reference to block 14/8800/5700, with no roads or areas.
std::vector<uint8_t> EngineParts::BlockNamingTile() {
  com::koramex::proto::map::VectorMapTile tile;
  com::koramex::proto::map::BuildingBlockRef* ref = tile.mutable_buildingblocklist()->add_blockrefs();
  ref->set_depth(14);
  ref->set_col(8800);
  ref->set_row(5700);
  const std::string bytes = tile.SerializeAsString();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

EngineParts::EngineParts()
    : m_device(std::make_shared<NullDevice>()),
      m_weakDevice(m_device),
      m_resources(std::make_shared<ServedResources>()),
      m_sources(std::make_shared<Sources>(m_resources)),
      m_engineConf(std::make_shared<KxMapConf>(configs_default_engine_json)),
      m_viewConf(std::make_shared<KxMapConf>(configs_default_view_json)),
      m_styles(std::make_shared<KxMapStyleParamsFactory>(m_viewConf)),
      m_routes(std::make_shared<KxMapTileRouteProxy>(m_viewConf, kBaseTileSize)),
      m_packages(std::make_shared<KxMapTileBuilder::RenderPackageQueue>()) {
  // Every rendered glyph uploads in the next frame.
  m_engineConf->SetParam<double>("hardcodes.text.glyph_loads_per_frame", 4096);
  // Built in the order of use: the glyph server takes the loader, and the tile builder takes both.
  // The configuration is changed before any of them can read it.
  m_loader = std::make_shared<KxMapTextureLoader>(m_device, m_sources, m_engineConf);
  m_glyphServer = std::make_shared<KxMapGlyphServer>(std::make_shared<BoxGlyphSource>(), m_loader, m_engineConf);
  // The builder fills the same package queue that Frames empties.
  m_tileBuilder = std::make_unique<KxMapTileBuilder>(m_weakDevice, m_sources, m_packages, m_glyphServer, m_loader,
                                                     BoundingBoxDisplayConfig(), 0.0);
}

EngineParts::~EngineParts() = default;

const std::shared_ptr<KxGenericRasterTileProxy>& EngineParts::RasterSource() { return m_sources->Raster(); }

void EngineParts::ResetRaster() { m_sources->ResetRaster(); }

void EngineParts::UseResources(const std::shared_ptr<IKxMapResourceProxy>& resources) {
  m_sources->UseResources(resources);
}

// Call it before setting an input's resources, as it clears those served. A proxy chosen with
// UseResources and the raster source both outlast it.
void EngineParts::Reset() {
  // The tile builder's record of the requests sent holds the sources they
  // went through: let go of it, so that sources made for one input (and
  // their threads) end with it.
  m_tileBuilder->CancelAll();
  m_resources->Clear();
  m_sources->Reset();
  // Pops until the queue gives nothing. A package left from the last input would otherwise be
  // delivered, and counted as waiting, in the next one's frames.
  while (m_packages->pop()) {
  }
}

// The tile comes back before its data has arrived; Frames has to run for the downloads to be
// served and the packages delivered.
std::shared_ptr<KxMapTile> EngineParts::Request(const math::QuadCoord& qc, ViewShowConfigMask mask) {
  std::shared_ptr<KxMapTile> tile =
      m_tileBuilder->Create(qc, kBaseTileSize, m_viewConf, m_styles, m_routes, mask, std::nullopt);
  m_tileBuilder->Build();
  return tile;
}

// Asks for data on a tile that exists already, so a changed mask can be tried without creating a
// second tile.
void EngineParts::RequestAgain(const std::shared_ptr<KxMapTile>& tile, ViewShowConfigMask mask) {
  m_tileBuilder->Request(tile, mask);
  m_tileBuilder->Build();
}

// The zoom level is marked first, so that all three label requests are made with the new value on
// the tile. RebuildLabels comes last, once flat, point and billboard text have all been asked for.
void EngineParts::RebuildLabels(const std::shared_ptr<KxMapTile>& tile, float textZoom) {
  tile->MarkRequestedTextZoomLevel(textZoom);
  m_tileBuilder->RequestFlatTextBuild(tile);
  m_tileBuilder->RequestFlatPointTextBuild(tile);
  m_tileBuilder->RequestBillboardTextBuild(tile);
  m_tileBuilder->RebuildLabels();
}

// Returns how many packages the last frame could not deliver, not a sum over the frames; with a
// count of 0 nothing runs and the result is 0.
size_t EngineParts::Frames(int count) {
  size_t waiting = 0;
  for (int frame = 0; frame < count; ++frame) {
    // The queue is emptied after these three steps, so a package that one of them leads to can
    // still be delivered in this frame.
    m_resources->Serve();
    m_loader->Pump();
    m_glyphServer->ProcessQueue();
    // Refused packages are held aside until the queue is empty: pushed back at once, they would be
    // popped again and the loop might never end.
    std::deque<std::shared_ptr<KxMapRenderPackage>> deferred;
    while (std::optional<std::shared_ptr<KxMapRenderPackage>> package = m_packages->pop()) {
      // A package that no longer lands is dropped, neither counted nor tried again.
      if (!(*package)->Lands()) continue;
      // Counted as the frame's budget counts it.
      (*package)->Count();
      if (!(*package)->Deliver()) deferred.push_back(*package);
    }
    // Of three packages, if one does not land and one refuses delivery, waiting is 1. That one
    // returns to the queue for the next frame, even if that belongs to a later call, and is
    // counted again there.
    waiting = deferred.size();
    for (const auto& package : deferred) m_packages->push(package);
  }
  return waiting;
}

}  // namespace Fuzz
}  // namespace Kx
