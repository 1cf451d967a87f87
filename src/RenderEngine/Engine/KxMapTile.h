#pragma once
// One map tile of one view configuration: a data state per kind of tile data
// with its retry timing, and everything drawn for its square (the render data
// of each layer, label inputs, cull objects, landmark sets, traffic index
// buffers, raster imagery, terrain elevation) with a running total of the GPU
// bytes it holds, which the tile cache prunes by.
//
// Locks: the state lock guards the states, retry timing, label data, text
// zoom levels and landmark references; the layer lock the requested
// annotation layers (taken inside the state lock, never around it); the tile
// mutex the traffic flows, the traffic index maps, the route render data and
// the raster imagery (whose textures the build thread cancels).
// The other render data belong to the rendering thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Engine/KxMapDataWait.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "RenderEngine/Engine/KxMapReplacedMarks.h"
#include "RenderEngine/Engine/KxTileDataTypes.h"
#include "RenderEngine/Proxy/KxMapRasterTileData.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/KxMapCRC.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vertex.h"

template <typename B>
class KxMapRenderData;
template <typename V>
class KxMapVBO;
class KxMapAnnotationParams;
class KxMapArrowBuilder;
class KxMapBillboardLabelBuilder;
class KxMapConf;
class KxMapCullObject;
class KxMapFlatFeatureLabelBuilder;
struct KxMapFlatLabelBuildData;
class KxMapIBO;
class KxMapLabel;
class KxMapLandmarks;
class KxMapOffsetEdgeBuilder;
struct KxMapOffsetEdgeTrafficBuilder;
struct KxMapOffsetPatternedEdgeBuilder;
struct KxMapOffsetPatternedEdgeTrafficBuilder;
struct KxMapPatternedPolygonBuilder;
struct KxMapPlainPolygonBuilder;
class KxMapRasterTileBuilder;
class KxMapRouteEdgeBuilder;
class KxMapStyleParamsFactory;
class KxMapTileRouteProxy;

namespace Kx {
namespace Foundation {
class Time;
}
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

// A landmark block, named by three numbers as the vector data gives them.
struct KxMapLandmarkRef {
  int a;
  int b;
  int c;
};

class KxMapTile {
 public:
  // The state of one kind of data.
  enum eState {
    eState_NotLoaded = 0,  // must be requested
    eState_Pending = 1,    // a request is in flight
    eState_Loaded = 2,
    eState_NotFound = 3,  // the source has no data for this tile
    eState_Failed = 4,    // reads as not loaded once its retry time has passed
    eState_Stale = 5,     // reload wanted; the old content stays drawable
  };

  // Marks of what a raster provider's imagery was rendered into.
  enum eRenderedToTexture : uint32_t {
    eRenderedToTexture_Initial = 0x1,  // the mark every provider starts with
  };

  template <typename B>
  using RenderDataPtr = std::shared_ptr<KxMapRenderData<B> >;
  using ElevationVertex = Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false>;
  using ElevationVBO = KxMapVBO<ElevationVertex>;
  using CullObjectList = std::list<std::shared_ptr<KxMapCullObject> >;
  using LabelList = std::deque<std::shared_ptr<KxMapLabel> >;
  // (traffic style, road style) to the index buffer of those strips.
  using TrafficIBOMap = std::map<std::pair<std::string, std::string>, std::shared_ptr<KxMapIBO> >;
  // Traffic id to traffic style.
  using TrafficFlows = std::map<KxMapCRC, std::string>;

  // Retry settings shared by every tile, in seconds: the delay after a first
  // failure, its growth per further failure and its ceiling (by default
  // half a minute, so that a tile is asked again within that of the
  // network's return). The last engine created sets them from its
  // configuration; tiles on worker threads read them.
  static std::atomic<int> m_initRetryDelayTime;
  static std::atomic<int> m_retryDelayIncrease;
  static std::atomic<int> m_maxRetryDelayTime;
  static constexpr int kDefaultMaxRetryDelayTime = 30;
  // The delay after the one of `delay` seconds: grown, within the ceiling.
  static int64_t NextRetryDelay(int64_t delay);

  // The id must have a zoom and the configuration the key
  // "view.debug.traffic.debug_intermittent" (the built-in view defaults do).
  // The wall clock of the retries is the foundation's time.
  KxMapTile(const KxMapTileId& id, const std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
            const std::shared_ptr<KxMapConf>& presentationConfig,
            const std::shared_ptr<KxMapStyleParamsFactory>& styleFactory,
            const std::shared_ptr<KxMapTileRouteProxy>& routeProxy,
            const std::optional<Kx::math::Point3<double> >& vehiclePosition);
  virtual ~KxMapTile();
  KxMapTile(const KxMapTile&) = delete;
  KxMapTile& operator=(const KxMapTile&) = delete;

  // Identity.
  const KxMapTileId& GetTileId() const { return m_tileId; }
  uint32_t GetZoomLevel() const { return m_zoomLevel; }
  // The south-west corner, height 0.
  const Kx::math::Point3<double>& GetOrigin() const { return m_origin; }
  // The side in global units.
  uint32_t GetTileSize() const { return m_tileId.TileSize(); }
  const std::shared_ptr<KxMapConf>& PresentationConfig() const { return m_presentationConfig; }
  const std::shared_ptr<KxMapStyleParamsFactory>& StyleParamsFactory() const { return m_styleFactory; }
  const std::shared_ptr<KxMapTileRouteProxy>& TileRouteProxy() const { return m_routeProxy; }
  std::optional<Kx::math::Point3<double> > GetVehiclePosOpt() const { return m_vehiclePosition; }

  // The data version the sources report; any thread.
  virtual void SetVersion(const std::string& version);
  virtual std::optional<std::string> GetVersion() const;

  // Data states, any thread. A kind outside the enumeration is a caller
  // error (reads as not loaded, writes nothing).
  // Traffic reads as loaded while vector data is not loaded, so that it is
  // never requested before the roads it lies on.
  eState GetTileDataState(eTileDataType type) const;
  // Failed schedules a retry and lengthens the kind's delay; loaded and not
  // found reset it. Annotations past pending forget the requested layers;
  // route data not loaded or stale drops the route render data.
  void SetTileDataState(eTileDataType type, eState state);
  // Failed, noting whether the server refused the request (HTTP 401, 403).
  void SetTileDataFailed(eTileDataType type, bool refusedByServer);
  // A failed state reads as not loaded once the kind's retry time has
  // passed, or, when it failed for want of a network, once the network came
  // back since its transfer began (KxMapNetworkReturns).
  eState AdjustStateForRetry(eTileDataType type, eState state) const;
  // Every pending kind returns to not loaded; retry timing stays, and so
  // does each kind's current request (below), which may still answer.
  void CancelAllPendingData();

  // Each kind's current request holds a ticket, a number the tile hands out
  // when the builder claims the kind for a new request. Only the current
  // request's answer sets the kind's state: one that a reload (the kind
  // made stale), a cancel at its source or a newer request has withdrawn
  // changes nothing. A request the builder did not send carries kNoTicket
  // and answers while no request of the builder is current.
  using Ticket = uint64_t;
  static constexpr Ticket kNoTicket = 0;
  enum eClaim {
    eClaim_Keep,    // nothing to send: the kind is pending or has answered
    eClaim_Resume,  // pending again, for the kept request still on its way
    eClaim_New,     // pending, for a new request that is to take the ticket
  };
  struct Claim {
    eClaim outcome;
    Ticket ticket;
    // For a kind whose answer serves a second kind too (AlsoAnswers): that
    // kind's current request when this one was claimed, or this one itself
    // when that kind had none.
    Ticket alsoTicket;
    // The new request is to ask its source again, whatever a cache holds
    // (MarkRevalidate).
    bool revalidate = false;
  };
  // The builder's decision for a kind, in one step: read as
  // GetTileDataState reads it, a kind that reads neither not loaded nor
  // stale is kept as it is; one put back to not loaded while `kept`, its
  // current request, still runs at the source it would go to now resumes
  // waiting for that request; any other (stale, failed past its retry time,
  // or without such a request) is claimed for a new one.
  Claim ClaimForRequest(eTileDataType type, std::optional<Ticket> kept);
  // The second kind an answer of `type` serves, or End: the traffic answer
  // brings the incident icons, which the annotation kind holds.
  static eTileDataType AlsoAnswers(eTileDataType type);
  // The state an answer reports (failed: noting whether the server
  // refused, or whether no answer came at all, with the network's returns
  // as its transfer began), set only while `ticket` is the kind's current
  // request, and for the kind it also serves only while `alsoTicket` is
  // still that kind's: a reload or a newer request of that kind keeps its
  // own answer. Whether it was set for `type`.
  bool SetAnswer(eTileDataType type, Ticket ticket, eState state, bool refusedByServer,
                 Ticket alsoTicket = kNoTicket, std::optional<uint64_t> unanswered = std::nullopt);
  // The next request of the kind asks its source again, whatever a cache
  // holds: the host asked for a reload of live data.
  void MarkRevalidate(eTileDataType type);
  // The answer of `ticket`, given from a cache, was replaced there by a
  // newer one: the kind is noted for the view to reload (TakeReplaced)
  // while that is still the kind's current request. Any thread; a cache's
  // worker notes it through ReplacedMarks, without the tile.
  void MarkReplaced(eTileDataType type, Ticket ticket);
  const std::shared_ptr<KxMapReplacedMarks>& ReplacedMarks() const { return m_replacedMarks; }
  // The kinds noted since the last call whose request is still current, as
  // bits (1 << kind).
  uint32_t TakeReplaced();
  // What else an answer writes to the tile, each landing only while
  // `ticket` is the kind's current request, checked under the state lock
  // as it lands: the answer of a request withdrawn meanwhile changes
  // nothing, whichever worker finishes first. Whether it landed.
  // Traffic is asked for the data version of the roads it lies on: a
  // version that changes (to none too) drops the flows of the old one and
  // asks the traffic again, unless it failed and waits for its retry.
  bool SetVersion(eTileDataType type, Ticket ticket, const std::optional<std::string>& version);
  bool SetFlatLabelRenderData(eTileDataType type, Ticket ticket, const RenderDataPtr<KxMapFlatFeatureLabelBuilder>& rd,
                              const std::shared_ptr<KxMapFlatLabelBuildData>& buildData, float textZoom);
  bool SetLandmarkRef(eTileDataType type, Ticket ticket, int a, int b, int c);
  // The flows (none: those the tile has stay) and what the answer held
  // (m_trafficFlowContent, m_trafficIncidentContent).
  bool SetTrafficContent(eTileDataType type, Ticket ticket, const std::shared_ptr<TrafficFlows>& flows,
                         uint32_t flowContent, uint32_t incidentContent);
  // The roads of `ticket` were not found: what lies on them goes with them,
  // as on a tile that never had roads: the traffic's flows and what its
  // answer held, and the landmark blocks they named. Traffic and landmarks
  // are asked again once roads come again.
  bool ForgetRoads(eTileDataType type, Ticket ticket);
  // Whether the request of `ticket` is still the kind's current one.
  bool IsCurrent(eTileDataType type, Ticket ticket) const;
  // The request of `ticket`, cancelled at its source before it answered, is
  // the kind's current one no more.
  void Withdraw(eTileDataType type, Ticket ticket);
  // Some kind the criterion selects, or the annotation kind, reads as not
  // loaded or stale.
  bool RequiresLoad(eKxMapLoadedCriteria criteria) const;
  // Whether the criterion asks for the kind (the annotation kind always).
  static bool Selects(eKxMapLoadedCriteria criteria, eTileDataType type);
  // Refusals in a row after which a kind counts as refused for good.
  static constexpr uint32_t kRefusalsInARow = 3;
  // What the kinds the criterion selects still wait for, from one reading
  // of the states: a kind is awaited while it is in flight, or while a
  // source that has it (`served`) is to be asked for it, or it failed there
  // and waits for its retry, however often it failed. An awaited kind counts
  // failed when it failed since it last loaded or was found missing; one no
  // longer awaited does not, whatever its last answer was.
  KxMapDataWait WaitsFor(eKxMapLoadedCriteria criteria, const std::function<bool(eTileDataType)>& served) const;
  // Some kind the criterion selects is still to come (WaitsFor).
  bool AwaitsData(eKxMapLoadedCriteria criteria, const std::function<bool(eTileDataType)>& served) const;
  // The awaited kinds' last answers (WaitsFor): no failure; a failure, the
  // kind waiting for its retry or in it; or, for every kind that failed, a
  // refusal by its server the last kRefusalsInARow times in a row.
  enum eFailure { eFailure_None, eFailure_Failed, eFailure_Refused };
  eFailure Failure(eKxMapLoadedCriteria criteria, const std::function<bool(eTileDataType)>& served) const;
  // Whether the tile has what the criterion needs to be drawn; rendering thread.
  bool IsRenderable(eKxMapLoadedCriteria criteria) const;
  // Builds the traffic index buffers as a side effect.
  bool IsTrafficFlowRenderable(eKxMapLoadedCriteria criteria) const;
  bool IsTrafficIncidentRenderable(eKxMapLoadedCriteria criteria) const;
  bool IsTrafficRenderable(eKxMapLoadedCriteria criteria) const;
  // Nothing more will come for a not-found or failed kind, so those count as
  // renderable; otherwise every image needs a texture that loaded or failed.
  bool TextureIsRenderable(KxMapRasterTileData::eProviderType provider) const;

  // Frame marks of cache pruning; rendering thread.
  void SetFrameCreated(uint64_t frame) { m_frameCreated = frame; }
  void SetFrameRendered(uint64_t frame) { m_frameRendered = frame; }
  // Empty while never marked; frame must not precede the mark.
  std::optional<uint64_t> FramesSinceCreated(uint64_t frame) const;
  std::optional<uint64_t> FramesSinceRendered(uint64_t frame) const;
  // Steps the fade of every landmark set.
  void UpdateTimer(float dt, uint64_t frame);

  bool RenderedToTexture(KxMapRasterTileData::eProviderType provider, eRenderedToTexture mark) const;
  void MarkRenderedToTexture(KxMapRasterTileData::eProviderType provider, eRenderedToTexture mark);

  // Render data slots (rendering thread). Each setter replaces the slot and
  // keeps the byte total; an empty pointer clears it.
  void SetOffsetEdgeRenderData(const RenderDataPtr<KxMapOffsetEdgeBuilder>& rd);
  RenderDataPtr<KxMapOffsetEdgeBuilder> GetOffsetEdgeRenderData() const { return m_offsetEdgeRenderData; }
  void SetOffsetPatternedEdgeRenderData(const RenderDataPtr<KxMapOffsetPatternedEdgeBuilder>& rd);
  RenderDataPtr<KxMapOffsetPatternedEdgeBuilder> GetOffsetPatternedEdgeRenderData() const {
    return m_offsetPatternedEdgeRenderData;
  }
  void SetOffsetTrafficRenderData(const RenderDataPtr<KxMapOffsetEdgeTrafficBuilder>& rd);
  RenderDataPtr<KxMapOffsetEdgeTrafficBuilder> GetOffsetTrafficRenderData() const {
    return m_offsetTrafficRenderData;
  }
  void SetOffsetPatternedTrafficRenderData(const RenderDataPtr<KxMapOffsetPatternedEdgeTrafficBuilder>& rd);
  RenderDataPtr<KxMapOffsetPatternedEdgeTrafficBuilder> GetOffsetPatternedTrafficRenderData() const {
    return m_offsetPatternedTrafficRenderData;
  }
  void SetArrowRenderData(const RenderDataPtr<KxMapArrowBuilder>& rd);
  const RenderDataPtr<KxMapArrowBuilder>& GetArrowRenderData() const { return m_arrowRenderData; }
  void SetPlainPolygonRenderData(const RenderDataPtr<KxMapPlainPolygonBuilder>& rd);
  const RenderDataPtr<KxMapPlainPolygonBuilder>& GetPlainPolygonRenderData() const {
    return m_plainPolygonRenderData;
  }
  void SetPatternedPolygonRenderData(const RenderDataPtr<KxMapPatternedPolygonBuilder>& rd);
  const RenderDataPtr<KxMapPatternedPolygonBuilder>& GetPatternedPolygonRenderData() const {
    return m_patternedPolygonRenderData;
  }
  // Route data per route name; any thread.
  void SetOffsetRouteRenderData(const KxMapCRC& name, const RenderDataPtr<KxMapRouteEdgeBuilder>& rd);
  // Empty for a name without data (nothing is inserted).
  RenderDataPtr<KxMapRouteEdgeBuilder> GetOffsetRouteRenderData(const KxMapCRC& name) const;
  void ClearRouteData();

  // Labels, any thread: the render data with the inputs they are rebuilt
  // from, and the ticket of the vector request whose answer made those
  // inputs (kNoTicket: none of the builder's).
  void SetFlatLabelRenderData(const RenderDataPtr<KxMapFlatFeatureLabelBuilder>& rd,
                              const std::shared_ptr<KxMapFlatLabelBuildData>& buildData, float textZoom,
                              Ticket answer = kNoTicket);
  RenderDataPtr<KxMapFlatFeatureLabelBuilder> GetFlatLabelRenderData() const;
  void SetPointLabelRenderData(const RenderDataPtr<KxMapFlatFeatureLabelBuilder>& rd,
                               const std::shared_ptr<KxMapFlatLabelBuildData>& buildData, Ticket answer = kNoTicket);
  RenderDataPtr<KxMapFlatFeatureLabelBuilder> GetPointLabelRenderData() const;
  void SetBillboardLabelRenderData(const RenderDataPtr<KxMapBillboardLabelBuilder>& rd,
                                   const std::shared_ptr<LabelList>& labels, Ticket answer = kNoTicket);
  RenderDataPtr<KxMapBillboardLabelBuilder> GetBillboardLabelRenderData() const;
  std::shared_ptr<KxMapFlatLabelBuildData> GetFlatLabelBuildData() const;
  std::shared_ptr<KxMapFlatLabelBuildData> GetPointLabelBuildData() const;
  std::shared_ptr<LabelList> GetBillboardLabelBuildData() const;
  // A label kind's inputs with the ticket of the answer that made them, read
  // together: a rebuild from them lands only while that answer's request is
  // still the vector kind's current one.
  template <typename Data>
  struct LabelInputs {
    std::shared_ptr<Data> data;
    Ticket answer = kNoTicket;
  };
  LabelInputs<KxMapFlatLabelBuildData> GetFlatLabelInputs() const;
  LabelInputs<KxMapFlatLabelBuildData> GetPointLabelInputs() const;
  LabelInputs<LabelList> GetBillboardLabelInputs() const;
  // The inputs the vector data's icons (places drawn as an icon with their
  // name) are rebuilt from, kept by their builder's delivery: `holdsGlyphs`
  // when some icon draws text. A clear marks them with billboard labels.
  void SetTextIconInputs(const std::shared_ptr<KxMapBillboardIconBuilder::TextIcons>& icons, bool holdsGlyphs,
                         Ticket answer = kNoTicket);
  LabelInputs<KxMapBillboardIconBuilder::TextIcons> GetTextIconInputs() const;
  // The kinds of labels a tile builds, as bits; a refusal of the icons'
  // texts is noted and asked again apart from billboard labels.
  enum eLabelKind : unsigned {
    eLabelKind_Flat = 1,
    eLabelKind_Point = 2,
    eLabelKind_Billboard = 4,
    eLabelKind_Icon = 8
  };
  // Drops the three label render data and the icons of the vector data,
  // releasing their glyphs, and keeps their inputs; the labels are built
  // again once the tile is in view: point and billboard labels and icons at
  // once, flat labels at the view's label zoom. True when the tile held
  // label render data or icon text.
  bool ClearLabelData();
  // Whether the tile holds label render data, and so atlas glyphs.
  bool HoldsLabelData() const;
  // What the refused labels of one kind asked of the glyph atlas.
  using RefusedRequests = std::shared_ptr<const std::vector<KxMapGlyphRequest>>;
  // Rendering thread, by a label builder that delivered: what its labels of
  // `kind` asked for and were refused for want of atlas cells
  // (KxMapLabelRefusals); empty when none was refused.
  void NoteRefusedLabels(eLabelKind kind, const RefusedRequests& refused);
  // The kinds one of whose refused labels `fits` now, forgotten as they are
  // returned: those labels are asked again. A kind refused again notes
  // itself anew when it delivers.
  unsigned TakeRefusedLabels(const std::function<bool(const KxMapGlyphRequest&)>& fits);
  bool HasRefusedLabels() const;
  bool FlatLabelTextNeedsBuild(float zoom, bool rebuild) const;
  // The views that draw the tile from close to straight down share its one
  // build of flat labels: it follows the largest of their label zooms, so
  // that they agree on it rather than each rebuilding it for its own. A view
  // claims its label zoom in each frame it checks the tile's flat labels and
  // withdraws the claim once it no longer does; `view` is the claimant's
  // identity. The claim returns the zoom the labels are to be built for.
  float ClaimFlatLabelZoom(const void* view, float zoom);
  void WithdrawFlatLabelClaim(const void* view);
  void MarkRequestedTextZoomLevel(float zoom);
  float GetRequestedTextZoomLevel() const;
  float GetFlatLabelTextZoomLevel() const;
  void MarkTextDataForBuild(bool flat, bool point, bool billboard);
  bool FlatLabelsRequireBuild() const;
  bool PointLabelsRequireBuild() const;
  bool BillboardLabelsRequireBuild() const;

  // Icons per annotation layer; rd must be given (an empty render data clears).
  void SetAnnotationIconRenderData(eKxMapLayer layer, const RenderDataPtr<KxMapBillboardIconBuilder>& rd);
  const std::map<eKxMapLayer, RenderDataPtr<KxMapBillboardIconBuilder> >& GetAnnotationIconRenderData() const {
    return m_annotationIconRenderMap;
  }
  void SetTextIconRenderData(eKxMapLayer layer, const RenderDataPtr<KxMapBillboardIconBuilder>& rd);
  const std::map<eKxMapLayer, RenderDataPtr<KxMapBillboardIconBuilder> >& GetTextIconRenderData() const {
    return m_textIconRenderMap;
  }

  // Raster imagery per provider. A delivery that replaces a provider's data
  // keeps the textures of images that arrived earlier.
  void SetRasterTileRenderData(KxMapRasterTileData::eProviderType provider,
                               const RenderDataPtr<KxMapRasterTileBuilder>& rd);
  RenderDataPtr<KxMapRasterTileBuilder> GetRasterTileRenderData(KxMapRasterTileData::eProviderType provider) const;

  // Traffic: the flows of the last traffic answer (any thread), from which
  // the index buffers of the traffic strips are built (rendering thread),
  // again whenever the flows or the strips change.
  void SetTrafficFlows(const std::shared_ptr<TrafficFlows>& flows);
  void CreateTrafficIBOs(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) const;
  const TrafficIBOMap& GetTrafficIBOMap() const { return m_trafficIBOMap; }
  const TrafficIBOMap& GetPatternedTrafficIBOMap() const { return m_patternedTrafficIBOMap; }

  // Cull objects of labels and icons; rendering thread. Clearing a list marks
  // its objects removed and starts a new list; holders of the old list keep it.
  // Each list comes from one builder, but the icons come from several (the
  // vector data's, kind 0, and the annotations' and incidents', kind 1),
  // delivered in any order: an icon's place among them is its kind, its
  // layer and its index in its builder's layer.
  void AddBillboardLabelCullObject(const std::shared_ptr<KxMapCullObject>& object);
  void AddBillboardIconCullObject(const std::shared_ptr<KxMapCullObject>& object, uint32_t kind, eKxMapLayer layer,
                                  uint32_t index);
  void AddFlatLabelCullObject(const std::shared_ptr<KxMapCullObject>& object);
  void AddPointLabelCullObject(const std::shared_ptr<KxMapCullObject>& object);
  const std::shared_ptr<CullObjectList>& GetBillboardLabelCullObjects() const { return m_billboardLabelCullObjects; }
  const std::shared_ptr<CullObjectList>& GetBillboardIconCullObjects() const { return m_billboardIconCullObjects; }
  const std::shared_ptr<CullObjectList>& GetFlatLabelCullObjects() const { return m_flatLabelCullObjects; }
  const std::shared_ptr<CullObjectList>& GetPointLabelCullObjects() const { return m_pointLabelCullObjects; }
  void ClearBillboardLabelCullObjects();
  void ClearBillboardIconCullObjects();
  void ClearFlatLabelCullObjects();
  void ClearPointLabelCullObjects();
  // The tile leaves for good (buried): every view's placement drops its
  // objects, as it drops those of a cleared list.
  void RetireCullObjects();
  size_t GetCullObjectCount() const;

  // Annotation layers to fetch; an empty set means all layers. A request of
  // the kind still out asks for the layers wanted when it was sent: the new
  // ones widen them, and when that changes the set the request is withdrawn,
  // so that the builder sends one for the whole set.
  void RequestAnnotationLayers(const std::set<eKxMapLayer>& layers);
  std::set<eKxMapLayer> GetDirtyAnnotationLayers() const;
  // Disables and drops the layer's icon cull objects and clears its icons.
  void ClearAnnotationLayer(eKxMapLayer layer);
  void EnableAnnotationLayer(eKxMapLayer) {}
  void DisableAnnotationLayer(eKxMapLayer) {}

  // Icons whose texture the host can change later, by annotation id;
  // rendering thread. Id 0 is no annotation.
  void AddDynamicTexture(uint64_t id, const std::shared_ptr<KxMapBillboardIconBuilder::IconTextureInfo>& info);
  void SetDynamicTextureInfo(uint64_t id, const KxMapAnnotationParams& params);

  // Landmarks.
  void AddLandmarks(const std::shared_ptr<KxMapLandmarks>& set);
  // A set of the landmark answer of `ticket`: the sets of an earlier answer
  // go at the first of a later one (a reload, at another address too). No
  // set: only that.
  void AddLandmarks(const std::shared_ptr<KxMapLandmarks>& set, Ticket ticket);
  const std::vector<std::shared_ptr<KxMapLandmarks> >& GetLandmarks() const { return m_landmarks; }
  void SetLandmarkRef(int a, int b, int c);
  bool GetLandmarkRef(int index, int& a, int& b, int& c) const;

  // Terrain, from the heightmap imagery; rendering thread.
  bool GetMinAndMaxElevation(float& minimum, float& maximum) const;
  void CalculateMinAndMaxElevation() const;
  // The lowest and highest samples of the heightmap, in metres, calculated
  // at the first call once it has loaded; a flat heightmap's are equal.
  // Empty while the tile has no heightmap.
  std::optional<std::pair<float, float>> ElevationRange() const;
  // Global units at p's latitude; 0 until the heightmap is loaded.
  float ElevationAtPoint(const Kx::math::Point3<double>& p) const;
  // The heightmap is loaded: the tile draws its ground, at those heights.
  // A terrain tile without it draws nothing.
  bool HasHeights() const;
  // The heights of the grid's vertices (z not 0 marks a skirt vertex), built
  // once per grid size; the current buffer, possibly empty, until the
  // heightmap is loaded.
  const std::shared_ptr<ElevationVBO>& GetElevationVBO(
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
      const std::shared_ptr<std::vector<ElevationVertex> >& grid) const;

  // The GPU bytes the tile holds: vertex buffers and raster textures.
  uint32_t SizeInBytes() const { return m_sizeInBytes.load(std::memory_order_relaxed); }

 private:
  // Replaces one slot, keeping the byte total.
  template <typename B>
  void Replace(RenderDataPtr<B>& slot, const RenderDataPtr<B>& rd);
  void AddBytes(int64_t delta);
  void SetState(eTileDataType type, eState state, bool refusedByServer);
  // Under the state lock. Stale withdraws the kind's current request.
  void SetStateLocked(eTileDataType type, eState state, bool refusedByServer,
                      std::optional<uint64_t> unanswered = std::nullopt);
  // Every landing of an answer: under the state lock, `write` runs only
  // while `ticket` is the kind's current request. Whether it ran.
  template <typename Write>
  bool Land(eTileDataType type, Ticket ticket, const Write& write);
  // Under the state lock: the kind's current request is withdrawn, and so
  // is the second kind's when that request held it too.
  void WithdrawLocked(eTileDataType type);
  void SetFlatLabelsLocked(const RenderDataPtr<KxMapFlatFeatureLabelBuilder>& rd,
                           const std::shared_ptr<KxMapFlatLabelBuildData>& buildData, float textZoom, Ticket answer);
  void AddLandmarkRefLocked(int a, int b, int c);
  void SetRetryTimeForState(eTileDataType type, eState state, bool refusedByServer,
                            std::optional<uint64_t> unanswered);
  // Both under the state lock.
  eState AdjustLocked(eTileDataType type, eState state) const;
  eState StoredState(eTileDataType type) const { return AdjustLocked(type, m_tileDataStates[type]); }
  // The state GetTileDataState reads, with traffic loaded while vector is not.
  eState ReadLocked(eTileDataType type) const;
  bool RoadsAndAreasRenderable() const;
  bool RouteRenderable() const;
  // Rebuilds one index map from the strips of one traffic render data; an
  // empty map when it has none.
  template <typename B>
  void IndexTraffic(const RenderDataPtr<B>& rd, TrafficIBOMap& map, bool showUnknown,
                    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) const;
  std::shared_ptr<CullObjectList> ReplaceCullList(std::shared_ptr<CullObjectList>& list);
  // Appends to one of the four lists (`which`, 0 to 3), the object taking
  // `place` (clamped) as its place in that list.
  static void AddCullObject(CullObjectList& list, uint32_t which, uint32_t place,
                            const std::shared_ptr<KxMapCullObject>& object);

  RenderDataPtr<KxMapOffsetEdgeBuilder> m_offsetEdgeRenderData;
  RenderDataPtr<KxMapOffsetPatternedEdgeBuilder> m_offsetPatternedEdgeRenderData;
  std::map<KxMapCRC, RenderDataPtr<KxMapRouteEdgeBuilder> > m_routeRenderMap;
  RenderDataPtr<KxMapOffsetEdgeTrafficBuilder> m_offsetTrafficRenderData;
  mutable TrafficIBOMap m_trafficIBOMap;
  RenderDataPtr<KxMapOffsetPatternedEdgeTrafficBuilder> m_offsetPatternedTrafficRenderData;
  mutable TrafficIBOMap m_patternedTrafficIBOMap;
  RenderDataPtr<KxMapArrowBuilder> m_arrowRenderData;
  RenderDataPtr<KxMapBillboardLabelBuilder> m_billboardLabelRenderData;
  RenderDataPtr<KxMapFlatFeatureLabelBuilder> m_flatLabelRenderData;
  RenderDataPtr<KxMapFlatFeatureLabelBuilder> m_pointLabelRenderData;
  RenderDataPtr<KxMapPlainPolygonBuilder> m_plainPolygonRenderData;
  RenderDataPtr<KxMapPatternedPolygonBuilder> m_patternedPolygonRenderData;
  std::shared_ptr<LabelList> m_billboardLabelBuildData;
  std::shared_ptr<KxMapFlatLabelBuildData> m_flatLabelBuildData;
  std::shared_ptr<KxMapFlatLabelBuildData> m_pointLabelBuildData;
  // The answers the three label inputs came from (under the state lock).
  Ticket m_flatLabelAnswer = kNoTicket;
  Ticket m_pointLabelAnswer = kNoTicket;
  Ticket m_billboardLabelAnswer = kNoTicket;
  std::shared_ptr<KxMapBillboardIconBuilder::TextIcons> m_textIconBuildData;
  Ticket m_textIconAnswer = kNoTicket;
  bool m_textIconsHoldGlyphs = false;

 public:
  // What the last traffic answer held: 0 no answer yet, 1 nothing, 2 some.
  // Written by the traffic request, read by the rendering thread.
  std::atomic<uint32_t> m_trafficFlowContent{0};
  std::atomic<uint32_t> m_trafficIncidentContent{0};

 private:
  std::shared_ptr<TrafficFlows> m_trafficFlows;
  // The flows or the traffic strips changed since the index maps were built.
  mutable std::atomic<bool> m_trafficIndexDue{false};
  std::map<eKxMapLayer, RenderDataPtr<KxMapBillboardIconBuilder> > m_textIconRenderMap;
  std::map<eKxMapLayer, RenderDataPtr<KxMapBillboardIconBuilder> > m_annotationIconRenderMap;
  std::map<KxMapRasterTileData::eProviderType, RenderDataPtr<KxMapRasterTileBuilder> > m_rasterRenderMap;
  KxMapTileId m_tileId;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<KxMapConf> m_presentationConfig;
  std::shared_ptr<KxMapStyleParamsFactory> m_styleFactory;
  std::shared_ptr<KxMapTileRouteProxy> m_routeProxy;
  // Each kind's next delay in seconds, and when it may be asked again in
  // milliseconds of the steady clock (Time::steadyTimeInMs).
  std::array<int64_t, eTileDataType_End> m_retryDelay;
  std::array<int64_t, eTileDataType_End> m_retryTime;
  // Failures of each kind since it last loaded or was found missing, and
  // how many of the last ones in a row the server refused.
  std::array<uint32_t, eTileDataType_End> m_failures;
  std::array<uint32_t, eTileDataType_End> m_refusals;
  // For a kind that last failed for want of a network: the network's
  // returns as its transfer began.
  std::array<std::optional<uint64_t>, eTileDataType_End> m_unanswered;
  // The kinds whose next request revalidates, and the answers a cache
  // replaced.
  std::array<bool, eTileDataType_End> m_revalidate;
  const std::shared_ptr<KxMapReplacedMarks> m_replacedMarks = std::make_shared<KxMapReplacedMarks>();
  // Each kind's current request, whether it is still to answer, and the
  // last ticket handed out.
  std::array<Ticket, eTileDataType_End> m_tickets;
  std::array<bool, eTileDataType_End> m_awaiting;
  Ticket m_lastTicket = kNoTicket;
  mutable std::shared_mutex m_stateLock;
  mutable std::mutex m_tileMutex;
  uint32_t m_zoomLevel;
  Kx::math::Point3<double> m_origin;
  mutable float m_minElevation;  // metres
  mutable float m_maxElevation;
  std::vector<std::shared_ptr<KxMapLandmarks> > m_landmarks;
  Ticket m_landmarksTicket = kNoTicket;  // of the answer the sets are of
  std::vector<KxMapLandmarkRef> m_landmarkRefs;
  std::shared_ptr<CullObjectList> m_billboardLabelCullObjects;
  std::shared_ptr<CullObjectList> m_billboardIconCullObjects;
  std::shared_ptr<CullObjectList> m_flatLabelCullObjects;
  std::shared_ptr<CullObjectList> m_pointLabelCullObjects;
  std::atomic<uint32_t> m_sizeInBytes{0};
  std::array<eState, eTileDataType_End> m_tileDataStates;
  std::array<uint32_t, KxMapRasterTileData::eProviderType_Count> m_renderedToTexture;
  mutable std::shared_mutex m_layerLock;
  std::set<eKxMapLayer> m_requestedAnnotationLayers;
  mutable std::shared_ptr<ElevationVBO> m_elevationVBO;
  std::map<uint64_t, std::list<std::weak_ptr<KxMapBillboardIconBuilder::IconTextureInfo> > > m_dynamicTextures;
  std::optional<std::string> m_version;
  uint64_t m_frameCreated;
  uint64_t m_frameRendered;
  KxMapConfHandle<bool> m_showUnknownTraffic;
  float m_flatLabelTextZoomLevel;
  float m_requestedTextZoomLevel;
  // The label zoom each view claims for the flat labels, by view.
  std::map<const void*, float> m_flatLabelClaims;
  bool m_flatLabelsRequireBuild;
  bool m_pointLabelsRequireBuild;
  bool m_billboardLabelsRequireBuild;
  // The label kinds with labels refused a cell, and what they asked for,
  // by the kind's bit index.
  unsigned m_refusedLabels = 0;
  std::array<RefusedRequests, 4> m_refusedRequests{};
  std::optional<Kx::math::Point3<double> > m_vehiclePosition;
  std::shared_ptr<Kx::Foundation::Time> m_time;
};

// Writes the tile id, then " State: V:", " T:" and " A:" with the vector,
// traffic and annotation states as GetTileDataState reads them.
std::ostream& operator<<(std::ostream& os, const KxMapTile& tile);

// A normalized heightmap sample in metres: 0..1 spans -80 m to 4412 m.
float NormalizedValueToElevation(float value);
