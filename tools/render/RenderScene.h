#pragma once
// What the render command does, as functions the tests and benchmarks call
// too: it plays the host of one engine on a headless GL context and an
// off-screen target, with the engine's data-source factory made as the host
// binding makes it (over the resource folder, and for the synthetic town
// with the service URLs of a loopback tile server and the town's route
// committed to the route store), makes one view from the built-in view
// document with a host document over it, runs frames and reads the target
// back. While a scene is open the process works in a
// temporary folder that links the fonts and holds the download caches. The
// frames stop early at the first whose view state reports the scene
// complete. A scene with tiles to load (the town, or a vector tile service
// of one's own) runs instead until its view state reports the scene
// complete, as a host waits for it, and stops early when the state says
// the server refuses every tile that failed and nothing else is to come,
// once the rest of the picture is as final as a complete scene's.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Engine/KxMapSceneCompleteness.h"
#include "RenderEngine/IKxMapEngine.h"
#include "support/RgbaPng.h"
#include "support/TownManifest.h"

class KxGenericProxyFactoryTSI;
class KxMapCanvas;

namespace Kx {
namespace Headless {
class HeadlessGlContext;
class HeadlessRenderTarget;
}  // namespace Headless

namespace Tools {

class TileServer;
struct RenderReport;

// The name the town's route is committed under.
const char* const kTownRouteName = "town";

// Where the town's vehicle stands: half-way between the route point
// nearest a spot 50 m north of the town's centre and the next (`ahead`,
// counted from the route's first point), with a 15 m accuracy and range
// rings of 40 and 80 m.
struct TownVehicle {
  double lat = 0.0;
  double lon = 0.0;
  unsigned ahead = 0;  // index of the route point ahead in the town's route
  // The same point as the route holds it: its segment (one edge each) and
  // its place in the segment; and the route's segment count.
  unsigned segment = 0;
  unsigned pointInSegment = 0;
  unsigned segments = 1;
  // Fixes along the route behind the vehicle, oldest first.
  std::vector<TownPoint> trail;
};

struct RenderOptions {
  std::string resources;  // the engine's resource folder (shaders, textures)
  std::string viewJson;   // a view document merged over the built-in one; none when empty
  std::string engineJson;  // the text of an engine document merged over the built-in one; none when empty
  unsigned width = 800;
  unsigned height = 480;
  float dotsPerInch = 160;     // the density the view is drawn at
  std::optional<float> zoom;  // the view's first zoom instead of "view.default_zoom"
  // Of 1/30 s each, at most, for a scene without tiles to load.
  unsigned frames = 60;
  // The point the camera looks at, degrees; the view's own when empty.
  std::optional<double> latitude;
  std::optional<double> longitude;
  // The synthetic town, served by a loopback tile server and seen from its
  // centre (a view document may move the camera), with the host's objects:
  // its route with the vehicle on it and the turn arrows, a badge and a pin
  // (`hostObjects`).
  bool town = false;
  bool hostObjects = true;
  // The town's server holds every answer back by a random time up to this,
  // so that tiles arrive in an order of their own each run.
  std::chrono::milliseconds serverDelay{0};
  // The last level of the town's imagery and heightmaps its server has,
  // answering 404 past it as a set that stops there; all of them when empty.
  std::optional<uint32_t> townRasterLastLevel;
  // The port of the town's server; one the system picks when empty. An
  // earlier scene's port keeps the addresses its downloads were cached
  // under, as a service an app finds again when it starts once more.
  std::optional<int> serverPort;
  // Vector tiles of a service of one's own: <vectorUrl>/<level>/<row from
  // the north>/<column>, each a VectorMapTile message
  // (proto/map.vector.proto); not with the town.
  std::string vectorUrl;
  // Traffic tiles: <trafficUrl>?x=<column>&y=<row>&z=<level>, the tile's
  // parameters joining the URL's query; traffic is off without one.
  std::string trafficUrl;
  // How long a scene with tiles may take to load and settle.
  std::chrono::seconds loadLimit{30};
  // The sky's UTC time in seconds; the clock's when empty. By default
  // midsummer noon at the built-in view's place, so that pictures with the
  // sky do not change with the time of day.
  std::optional<long> skyTime = 1782072000L;  // 2026-06-21 20:00 UTC
  // The aerial imagery's access key, handed to the data sources. The town
  // points the raster services at its server and uses the key it accepts.
  std::string accessKey;
  // Set for one still picture, under the engine and view documents: labels
  // and icons are admitted at once and shown without fading in, and mip
  // levels are built on the CPU, which on the software GL driver costs less
  // than building them in the driver. The settled picture is the same. As a
  // host would run the view when unset.
  bool stillPicture = false;
};

// The host's pin, drawn as a host draws its own icon: a round pin, red with
// a white rim, on a transparent square of `size` pixels a side (RGBA).
std::vector<unsigned char> PinIcon(unsigned size);

// The tiles the view asked for in its last frame, each counted once: failed
// when some kind of data it needs failed and has not loaded since (it waits
// for its retry, or is being asked for again), else by the state of its
// vector data. Tiles whose data is still on its way count in none of these.
struct TileCounts {
  unsigned loaded = 0;
  unsigned notFound = 0;
  // Of those, the ones whose square a coarser tile draws in their place
  // (with "view.preload_parent_tiles").
  unsigned notFoundDrawnCoarser = 0;
  unsigned failed = 0;  // as the view state counts them (m_failedTiles)
  unsigned refused = 0;  // of those, refused for good (m_refusedTiles)
  // The failed kinds of those tiles, by kind and, for vector and traffic
  // data, what the last answer for each was: "vector HTTP 403",
  // "traffic not a tile" (bytes that are no tile message), "vector no
  // answer", or why the HTTP client's transfer failed ("vector certificate
  // not trusted", "vector timed out", "vector connection refused", "vector
  // answer cut short"); other kinds by name alone ("aerial").
  std::map<std::string, unsigned> failedBy;
};

// The view's state says that tiles failed and that the server refused every
// one of them for good (HTTP 401 or 403, three times in a row): waiting
// longer brings nothing for those tiles.
bool RefusedForGood(const IKxMapEngine::EngineState& state);
// RefusedForGood, and nothing else is to come (m_awaitedTiles 0): no tile
// of the view has data in flight or still to ask for, but for the refused
// kinds waiting out their back-off. Waiting longer brings nothing.
bool OnlyRefusalsLeft(const IKxMapEngine::EngineState& state);

// "N failed (vector HTTP 403: N, traffic HTTP 500: N, ...)", or "0 failed".
std::string FailedText(const TileCounts& counts);
// "N not found (M drawn from a coarser level)", or "N not found" when no
// coarser tile stands in.
std::string NotFoundText(const TileCounts& counts);

// The host of one scene. Rendering thread: the one that opens it.
class SceneHost {
 public:
  // Makes the device on the scene's GL context; the GL ES device when empty.
  using DeviceFactory = std::function<std::shared_ptr<Graphics::RenderInterface>()>;

  SceneHost();
  ~SceneHost();
  SceneHost(const SceneHost&) = delete;
  SceneHost& operator=(const SceneHost&) = delete;

  // The context, target, engine and view of the options; false, with the
  // reason in `error`, when one of them cannot be made.
  bool Open(const RenderOptions& options, std::string& error, const DeviceFactory& makeDevice = nullptr);
  // The frame calls a host makes: those of all views at once, or those of
  // one view for each view it draws, as a host with a surface for each view.
  enum class FrameCalls {
    AllViews,        // UpdateAndRenderAndBuild(dt)
    EachView,        // UpdateAndRenderAndBuild(view, dt), view by view
    EachViewBuilt,   // Build(view), then UpdateAndRender(view, dt), view by view
  };
  // How the frames call the engine from now on; `views` are those drawn one
  // at a time, in order: the scene's view when empty.
  void UseFrameCalls(FrameCalls calls, std::vector<const IKxMapEngine::View*> views = {});
  // One host frame of dt seconds: Build, Update and Render, with the calls
  // chosen (all views by default).
  void Frame(float dt = 1.0f / 30);
  // Whether framing ends short of a complete scene once it is settled but
  // for refusals (SettledButForRefusals), or waits on for the refused tiles.
  enum class Refusals { Wait, End };
  // Frames until the view reports its scene complete; false when the time
  // runs out first, or when `refusals` ends the settling instead.
  bool LoadUntilComplete(std::chrono::milliseconds limit, Refusals refusals = Refusals::Wait);
  // Frames until the view reports its scene complete, counted in `frames`;
  // false when `deadline` comes first, or with Refusals::End when the
  // scene is settled but for refusals first.
  bool SettleUntil(std::chrono::steady_clock::time_point deadline, unsigned& frames,
                   Refusals refusals = Refusals::Wait);
  // A scene with tiles as the command draws it: loads it (LoadUntilComplete),
  // drives the town's vehicle to its place when the options show the host's
  // objects, and frames until the scene is complete again, all by
  // `deadline`. Fills the report's frames, settled, missing, sceneComplete
  // and refused; false, with the reason in `error`, when the town's route
  // does not reach the view. Refusals end each settling (Refusals::End).
  bool LoadAndSettle(const RenderOptions& options, std::chrono::steady_clock::time_point deadline, RenderReport& ran,
                     std::string& error);
  // OnlyRefusalsLeft of the view's state now.
  bool OnlyRefusalsLeft() const;
  // Only refusals for good are left, and the picture is as final as that of
  // a complete scene but for the refused tiles, which stay ground: the data
  // that did arrive is drawn, no work for the picture waits, nothing moves
  // or fades, and the declutter has tested its candidates since the last
  // change. As of the last frame.
  bool SettledButForRefusals() const;
  // What the view still waits for: the tiles whose data is pending or
  // failed, by kind, and the labels fading; "nothing" when it waits for
  // nothing.
  std::string Missing() const;
  // The view's labels and icons fading in or out.
  size_t LabelsInTransition() const;
  // Reads the view's state, and the transfers the scene made (the scene
  // keeps them all) for the failures' last answers.
  TileCounts CountTiles() const;
  // The town's vehicle on its route, once the view has the route (frames
  // run until then, at most for the limit); false without the route.
  // The vehicle drives there along the route from 300 m back, recording its
  // breadcrumb trail.
  bool PlaceVehicleOnRoute(std::chrono::milliseconds limit);
  // Every turn arrow of the town's route.
  void EnableTurnArrows();
  const std::optional<TownVehicle>& Vehicle() const { return m_vehicle; }
  // The target, rows top first.
  RgbaImage Read();
  // The host's surface lost, as a paused app's: its GL context, with the
  // target in it, is destroyed and nothing is current on this thread. The
  // engine is left as it is.
  void DropContext();
  // And made again: a new context and target of the scene's size, current
  // on this thread. False, with the reason in `error`, when they cannot be
  // made.
  bool MakeContext(std::string& error);
  // The host's surface replaced without a frame between: a new context and
  // target made current on this thread, then the old context destroyed, as
  // a host whose EGL context was lost makes another. False, with the reason
  // in `error`, when the new ones cannot be made.
  bool ReplaceContext(std::string& error);

  // Ends the engine and then its data sources, as a host's DestroyMapEngine
  // does, whatever they still wait for; the context, the target and the
  // server stay. Nothing but the destructor may follow.
  void EndEngine();

  IKxMapEngine& Engine() { return *m_engine; }
  // When Open called CreateMapEngine: the start of the engine's own time.
  std::chrono::steady_clock::time_point EngineStart() const { return m_engineStart; }
  const IKxMapEngine::View* View() const { return m_view; }
  // The view configuration the view was made from, for more views of it.
  const std::shared_ptr<IKxMapEngine::Conf>& Conf() const { return m_conf; }
  std::shared_ptr<KxMapCanvas> Canvas() const;
  // The canvas of any view of the engine (the main one, an overview).
  std::shared_ptr<KxMapCanvas> Canvas(const IKxMapEngine::View* view) const;
  const std::shared_ptr<Graphics::RenderInterface>& Device() const { return m_device; }
  const std::shared_ptr<KxGenericProxyFactoryTSI>& Sources() const { return m_sources; }
  // Data sources of their own over the scene's services, made as the host
  // binding makes them: the scene's, and those of each further engine that
  // builds on another thread (a factory's proxies take one builder at a
  // time). Null, with the reason in `error`, when they cannot be made.
  std::shared_ptr<KxGenericProxyFactoryTSI> MakeSources(std::string& error) const;
  // The loopback tile server of the town; null for other scenes.
  TileServer* Server() const { return m_server.get(); }

 private:
  // Hands the frame the view's completeness judged to m_butForRefusals,
  // with the tiles refused for good taken as settled.
  void JudgeButForRefusals();
  // The raster mode the view document shows, switched on as a host does.
  void EnableShownRaster();
  // The host's annotations of the town: a badge on the screen and a pin on
  // the map near the centre, shown at once in a still picture.
  void AddTownAnnotations(double lat, double lon, bool still);

  std::unique_ptr<Headless::HeadlessGlContext> m_context;
  std::unique_ptr<Headless::HeadlessRenderTarget> m_target;
  std::unique_ptr<TileServer> m_server;
  std::shared_ptr<Graphics::RenderInterface> m_device;
  std::shared_ptr<KxGenericProxyFactoryTSI> m_sources;
  // What MakeSources points the data sources at.
  std::string m_accessKey;
  std::string m_vectorUrl;
  std::string m_trafficUrl;
  std::string m_landmarkUrl;
  // The working directory before the scene, given back when it closes.
  std::string m_previousFolder;
  std::shared_ptr<IKxMapEngine> m_engine;
  std::chrono::steady_clock::time_point m_engineStart;
  std::shared_ptr<IKxMapEngine::Conf> m_conf;
  const IKxMapEngine::View* m_view = nullptr;
  std::optional<TownVehicle> m_vehicle;
  // The view's completeness, but for refusals, and whether only refusals
  // for good were left, as of the last frame (SettledButForRefusals).
  KxMapSceneCompleteness m_butForRefusals;
  bool m_onlyRefusalsLeft = false;
  unsigned m_width = 0;
  unsigned m_height = 0;
  FrameCalls m_frameCalls = FrameCalls::AllViews;
  std::vector<const IKxMapEngine::View*> m_framedViews;
};

// Every tile the view asked for has its roads and areas on the GPU, or its
// source has none; imagery and heightmaps, when the view shows them, have
// arrived or are missing too.
bool TilesSettled(const KxMapCanvas& canvas);

// What the frames did, for a caller that asks.
struct RenderReport {
  unsigned frames = 0;  // frames run (for a scene with tiles, after loading)
  bool sceneComplete = false;
  // A scene with tiles loaded and settled within its time limit; when not,
  // what it still waited for (SceneHost::Missing).
  bool settled = false;
  std::string missing;
  // Not settled because the server refused every tile that failed, for good,
  // and nothing else was to come (OnlyRefusalsLeft): the frames stopped
  // before the time limit, once the rest of the picture had settled
  // (SettledButForRefusals).
  bool refused = false;
  TileCounts tiles;
  // Data requests the engine made that went to the network while the scene
  // ran, each counted, those that joined a transfer already on its way
  // included; requests served from the caches are not.
  unsigned requests = 0;
  // HTTP transfers that went to the server while the scene ran, counted as
  // they started: those still running at its end too.
  unsigned transfers = 0;
  // Where the look-at point shows, pixels from the bottom-left corner; empty
  // without a look-at point or when it is not in view.
  std::optional<float> lookAtX;
  std::optional<float> lookAtY;
};

// Opens the scene for a still picture, runs its frames (a scene with tiles
// loads and settles instead) and reads the picture; false, with the reason in `error`, when
// the scene cannot be made. A scene with tiles that does not settle in time
// is still read: the report says what it waited for. Tiles that failed are
// waited for until the time limit, unless the server refused every one of
// them for good and nothing else is to come: then the picture is read once
// the rest of it has settled.
bool RenderScene(const RenderOptions& options, RgbaImage& image, std::string& error, RenderReport* report = nullptr);

}  // namespace Tools
}  // namespace Kx
