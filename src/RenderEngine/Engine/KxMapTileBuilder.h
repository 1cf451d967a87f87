#pragma once
// Turns the wish for a tile, and the withdrawal of that wish, into data
// requests to the data sources: the engine's one builder, reached by every
// view through its tile factory. Any thread creates, requests and cancels
// tiles, which only queues work; Build carries the queue out, asking the data
// proxies for every kind a tile lacks and its view shows, and records what it
// sent so that a cancel can withdraw it. The builder also keeps the queues of
// label rebuilds that the views' updates serve a few at a time.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "RenderEngine/Proxy/KxPruningMap.h"
#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Engine/KxMapTileBuilderQueue.h"
#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Engine/KxTileDataTypes.h"
#include "RenderEngine/Proxy/KxMapRasterTileData.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/QuadCoord.h"

class IKxMapAnnotationProxy;
class IKxMapLandmarkProxy;
class IKxMapProxyFactory;
class IKxMapRasterTileProxy;
class IKxMapTrafficProxy;
class IKxMapVectorDataProxy;
class KxMapAnnotationData;
class KxMapConf;
struct KxMapFlatLabelBuildData;
struct KxMapGlyphRequest;
class KxMapGlyphServer;
class KxMapLabel;
class KxMapLandmarkData;
class KxMapLandmarkManager;
class KxMapRenderPackage;
class KxMapStyleParamsFactory;
class KxMapTextureLoader;
class KxMapTile;
class KxMapTileRouteData;
class KxMapTileRouteProxy;
class KxMapTrafficData;
class KxMapVectorData;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapTileBuilder {
 public:
  using RenderPackageQueue = KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>;

  // The record of a tile's requests: for each kind the data request last
  // sent, held weakly (the data sources hold them while they run), and the
  // proxy it went through, which a cancel goes to; and the tile, observed,
  // whose kinds a cancel withdraws those requests from.
  struct TileRequest {
    std::weak_ptr<KxMapTile> m_tile;
    std::weak_ptr<KxMapVectorData> m_vectorData;
    std::weak_ptr<KxMapTrafficData> m_trafficData;
    std::weak_ptr<KxMapAnnotationData> m_annotationData;
    std::weak_ptr<KxMapLandmarkData> m_landmarkData;
    std::weak_ptr<KxMapTileRouteData> m_routeData;
    // One slot per raster provider.
    std::vector<std::weak_ptr<KxMapRasterTileData>> m_rasterData =
        std::vector<std::weak_ptr<KxMapRasterTileData>>(KxMapRasterTileData::eProviderType_Count);
    std::shared_ptr<IKxMapVectorDataProxy> m_vectorProxy;
    std::shared_ptr<IKxMapTrafficProxy> m_trafficProxy;
    std::shared_ptr<IKxMapAnnotationProxy> m_annotationProxy;
    std::shared_ptr<IKxMapLandmarkProxy> m_landmarkProxy;
    std::shared_ptr<KxMapTileRouteProxy> m_routeProxy;
    std::shared_ptr<IKxMapRasterTileProxy> m_rasterProxy;
  };

  // A tile within one view configuration: ordered by tile id (a key without
  // one first), then by configuration owner. The tile itself, observed
  // weakly, takes no part in the order.
  class RequestKey {
   public:
    RequestKey(const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapConf>& conf);
    // The tile still lives and the configuration is given.
    bool isValid() const { return !m_tile.expired() && m_conf; }
    bool operator<(const RequestKey& other) const;

   private:
    std::optional<KxMapTileId> m_tileId;
    std::weak_ptr<KxMapTile> m_tile;
    std::shared_ptr<KxMapConf> m_conf;
  };

  static bool requestKeyIsValid(const RequestKey& key) { return key.isValid(); }
  static bool tileRequestIsValid(const std::shared_ptr<TileRequest>& request) { return request != nullptr; }

  // A bias that is not a finite number counts as 0.0, with a warning.
  KxMapTileBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                   const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
                   const std::shared_ptr<RenderPackageQueue>& renderPackageQueue,
                   const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                   const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                   const BoundingBoxDisplayConfig& boundingBoxConfig, double rasterZoomBias);
  // Outstanding data requests are neither cancelled nor waited for.
  virtual ~KxMapTileBuilder();
  KxMapTileBuilder(const KxMapTileBuilder&) = delete;
  KxMapTileBuilder& operator=(const KxMapTileBuilder&) = delete;

  // A new tile with its first request queued; empty, and nothing queued,
  // when qc lies deeper than the maximum zoom of the base tile size.
  std::shared_ptr<KxMapTile> Create(const Kx::math::QuadCoord& qc, unsigned baseTileSize,
                                    const std::shared_ptr<KxMapConf>& conf,
                                    const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                    const std::shared_ptr<KxMapTileRouteProxy>& routes, ViewShowConfigMask mask,
                                    const std::optional<Kx::math::Point3<double>>& position);
  // Any thread: queue a request of the tile's missing or stale kinds, or a
  // cancel of its requests. Both are logged with the running counts. A kind
  // whose request still waits for its answer is not asked again: it waits
  // for that answer.
  void Request(const std::shared_ptr<KxMapTile>& tile, ViewShowConfigMask mask);
  void Cancel(const std::shared_ptr<KxMapTile>& tile);

  // Carries out every queued request and cancel, newest first, including
  // those pushed meanwhile; true. Callers on two threads take turns.
  bool Build();
  // The engine's teardown: drops the queued requests and cancels every
  // recorded one at its data source. Returns the lives of the cancelled
  // data requests (KxMapDataRequest::Life), so the caller can wait until
  // the sources have let go of them and of all they hold.
  std::vector<std::weak_ptr<const void>> CancelAll();

  // Whether a request of the kind for the tile would go to a data source:
  // the view shows the kind, the factory has its proxy (route data: the
  // tile's route proxy), and landmarks wait for the vector data that names
  // them. Any thread.
  bool Serves(const KxMapTile& tile, eTileDataType kind, ViewShowConfigMask mask) const;

  // A rebuild of a tile's labels from its build data, with the ticket of the
  // answer that made the data (KxMapTile::LabelInputs).
  template <typename Data>
  struct LabelRequest {
    std::weak_ptr<KxMapTile> tile;
    std::shared_ptr<Data> data;
    uint64_t answer;
  };

  // Label rebuilds: queue one when the tile has build data of the kind. A
  // rebuild lands only while the vector request whose answer made that
  // build data is still current.
  void RequestFlatTextBuild(const std::shared_ptr<KxMapTile>& tile);
  void RequestFlatPointTextBuild(const std::shared_ptr<KxMapTile>& tile);
  void RequestBillboardTextBuild(const std::shared_ptr<KxMapTile>& tile);
  // The vector data's icons with their names (KxMapTile::GetTextIconInputs).
  void RequestTextIconBuild(const std::shared_ptr<KxMapTile>& tile);
  // Serves at most one rebuild of each queue, skipping released tiles.
  void RebuildLabels();
  // Some label rebuild is queued for a tile `needed` names (each view asks
  // for its own tiles: another view's rebuilds change nothing it draws).
  bool HasLabelRebuilds(const std::function<bool(const KxMapTile&)>& needed) const;
  // Whether the glyph atlas could give the text its glyphs now; false
  // without glyphs.
  bool GlyphsFit(const KxMapGlyphRequest& request) const;

  // The factory every data request is sent through: the one the engine was
  // created with, whatever the engine switches to later.
  const std::shared_ptr<IKxMapProxyFactory>& GetProxyFactory() const { return m_proxyFactory; }

  // The level argument of aerial and raster road requests outside terrain,
  // and of every heightmap request, for a raster zoom bias: -1 for 0 or a
  // bias that is not a finite number, else the bias rounded to the nearest
  // integer within the int range.
  static int RasterLevelArgument(double rasterZoomBias);

  // For tests: called on the build thread with a tile and a kind the build
  // has read as needing a load, before it decides whether to ask for it, so
  // that a test can have an answer land in between. Set while no Build runs.
  using AskHook = std::function<void(KxMapTile&, eTileDataType)>;
  void SetAskHook(AskHook hook) { m_askHook = std::move(hook); }

 private:
  using FlatLabelRequest = LabelRequest<KxMapFlatLabelBuildData>;
  using BillboardLabelRequest = LabelRequest<std::deque<std::shared_ptr<KxMapLabel>>>;
  using TextIconRequest = LabelRequest<KxMapBillboardIconBuilder::TextIcons>;

  // Queues a rebuilt label package, which lands only while `answer` is the
  // tile's current vector request.
  void QueueRebuilt(const std::shared_ptr<KxMapTile>& tile, uint64_t answer,
                    const std::shared_ptr<KxMapRenderPackage>& package);
  void RequestTile(const KxMapTileBuilderQueue::Entry& entry, ViewShowConfigMask mask);
  void LoadData(const std::shared_ptr<TileRequest>& request, const std::shared_ptr<KxMapTile>& tile,
                eTileDataType kind, ViewShowConfigMask mask);
  // Whether the view asks for the kind of the tile at all, whatever the
  // sources.
  static bool Shows(const KxMapTile& tile, eTileDataType kind, ViewShowConfigMask mask);
  void RequestRasterImagery(const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<TileRequest>& request,
                            KxMapRasterTileData::eProviderType provider, bool terrain);
  bool CancelRequest(const KxMapTileBuilderQueue::Entry& entry);
  // Cancels the data requests of the record that still run, withdrawing
  // them from the tile; the landmark request too when `landmarks`.
  static void CancelData(const TileRequest& request, bool landmarks);
  void CancelRasterRequest(const std::shared_ptr<KxMapTile>& tile, KxMapRasterTileData::eProviderType provider);
  static void CancelTileDataState(const std::shared_ptr<KxMapTile>& tile, eTileDataType kind);

  std::shared_ptr<IKxMapProxyFactory> m_proxyFactory;
  std::shared_ptr<KxMapLandmarkManager> m_landmarkManager;
  KxMapTileBuilderQueue m_requestQueue;
  KxThreadSafeQueue<FlatLabelRequest> m_flatLabelQueue;
  KxThreadSafeQueue<FlatLabelRequest> m_pointLabelQueue;
  KxThreadSafeQueue<BillboardLabelRequest> m_billboardLabelQueue;
  KxThreadSafeQueue<TextIconRequest> m_textIconQueue;
  std::shared_ptr<RenderPackageQueue> m_renderPackageQueue;
  // The record of each tile; only Build touches it, under m_buildMutex.
  KxPruningMap<RequestKey, std::shared_ptr<TileRequest>> m_requests;
  std::shared_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<KxMapTextureLoader> m_textureLoader;
  double m_rasterZoomBias;
  int m_rasterLevel;  // RasterLevelArgument of the bias
  BoundingBoxDisplayConfig m_boundingBoxConfig;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  // The host may build on its own thread while a frame builds on the
  // rendering thread; one drain at a time keeps the request map whole.
  std::mutex m_buildMutex;
  AskHook m_askHook;
};
