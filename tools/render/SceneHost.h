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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Engine/KxMapSceneCompleteness.h"
#include "RenderEngine/IKxMapEngine.h"
#include "render/RenderOptions.h"
#include "render/TileCounts.h"
#include "render/TownRoute.h"
#include "support/RgbaPng.h"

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

}  // namespace Tools
}  // namespace Kx
