#pragma once
// What a C++ host makes before IKxMapEngine::CreateMapEngine, the way the Java
// binding makes it for a Java host: the OpenGL ES 2.0 device on the host's GL
// context, and the engine's data sources (download caches, resource files,
// vector and traffic tiles, routes, glyphs) over the host's folders and tile
// services.
//
//   KxMapHostServices::SetDataFolders(cacheFolder, storageFolder);  // once, first
//   auto device = KxMapHostServices::CreateRenderInterface();       // GL context current
//   auto sources = KxMapHostServices::CreateDataSources(resourceFolder, vectorUrl);
//   auto engine = IKxMapEngine::CreateMapEngine(device, sources, IKxMapEngine::GetDefaultEngineConfig());
//
// The engine goes before the device, and the device before the GL context.
// Each of the three creation calls fails with an empty handle and one error
// line naming the cause, so a host sees a mistake in its set-up at once
// instead of a blank map.
#include <functional>
#include <memory>
#include <string>

#include "RenderEngine/Proxy/KxMapDataRequest.h"
// The device's own calls, ContextLost among them.
#include "RenderInterface/RenderInterface.h"

class IKxMapProxyFactory;
class KxMapArrowParams;

class KxMapHostServices {
 public:
  // The process's folders, both existing and writable: the download caches
  // live in cacheFolder, and the engine keeps what it makes for itself, the
  // program binaries the GL driver hands back (shaders/*.glslo, read again
  // at the next start), in storageFolder. Set once at start-up, before any
  // data source exists: later values are not seen.
  static void SetDataFolders(const std::string& cacheFolder, const std::string& storageFolder);

  // The engine's log lines. Each goes to the platform log: the system log
  // (logcat) on Android, standard error elsewhere, as
  // "<E|W|I|V>/Koramex Velmara: LogLevel_<level>(<topic>): <text>". A host
  // that wants them itself (its own log file, a crash reporter) sets a
  // function that receives each line in their place: the priority in the
  // system log's numbering (6 error, 5 warning, 4 information, 2 verbose),
  // the tag and the text, which ends in a line break. It is called on the
  // thread that logs, one line at a time, the engine's workers included; an
  // empty function sends the lines to the platform log again. Errors and
  // warnings are logged; "debug.logger.default_logging_level_debug" in the
  // engine configuration (3 information, 4 everything) lets more through.
  using LogLines = std::function<void(int priority, const std::string& tag, const std::string& text)>;
  static void SetLogLines(LogLines lines);

  // The OpenGL ES 2.0 device of the context current on the calling thread,
  // reading its limits from it. One per GL context, shared by the engines
  // that draw in it: a GL object belongs to the context that made it, so a
  // map surface with a context of its own gets a device of its own. Empty
  // when no GL context is current on the calling thread.
  static std::shared_ptr<Kx::Graphics::RenderInterface> CreateRenderInterface();

  // Whether resourceFolder can serve as the resource folder: it exists and
  // holds shader sources (shaders/*.glsl), from which the engine builds every
  // program. When it cannot: false, and one error line naming the folder and
  // the fault, "<caller>: the resource folder "<folder>" <fault>; no <what>
  // made".
  static bool CheckResourceFolder(const std::string& resourceFolder, const char* caller, const char* what);

  // The engine's data sources. Resource names (shaders, textures, "config/"
  // documents) are files below resourceFolder, which is the process's one
  // resource folder from then on; the fonts the styles name are looked for
  // in its fonts/ ("<face>.ttf") first. Vector tiles come
  // from vectorUrl + "/<level>/<row>/<column>", the URL's query after the
  // path; traffic tiles from trafficUrl + "?x=<column>&y=<row>&z=<level>",
  // joining its query, none when it is empty.
  // Empty, and the resource folder left as it was, when resourceFolder does
  // not exist or holds no shader sources (shaders/*.glsl): the engine could
  // build no program from it.
  static std::shared_ptr<IKxMapProxyFactory> CreateDataSources(const std::string& resourceFolder,
                                                               const std::string& vectorUrl,
                                                               const std::string& trafficUrl = std::string());

  // The route store of data sources made by CreateDataSources, written as a
  // Java host's client support writes it: SetRouteNewRoute opens a route
  // with its turn-arrow style (IKxMapEngine::GetDefaultArrowParams), then
  // for each segment SetRouteNewSegment and for each of its edges
  // SetRouteNewEdge with one SetRouteAddPoint per point (degrees, metres);
  // SetRequestResult(eKxMapRequestResult_Complete) commits what was opened,
  // replacing stored routes of the same names, and any other result drops
  // it. Views draw stored routes once asked to reload them
  // (IKxMapEngine::ReloadRoute, or Notify with eEvent_ReloadRoutes).
  // SetRouteClear removes every stored route. A route is written from one
  // thread; calls on other data sources do nothing.
  static void SetRouteClear(const std::shared_ptr<IKxMapProxyFactory>& sources);
  static void SetRouteNewRoute(const std::shared_ptr<IKxMapProxyFactory>& sources, const KxMapArrowParams& params,
                               const std::string& name, const std::string& style);
  static void SetRouteNewSegment(const std::shared_ptr<IKxMapProxyFactory>& sources);
  static void SetRouteNewEdge(const std::shared_ptr<IKxMapProxyFactory>& sources);
  static void SetRouteAddPoint(const std::shared_ptr<IKxMapProxyFactory>& sources, double latitude,
                               double longitude, double height);
  static void SetRequestResult(const std::shared_ptr<IKxMapProxyFactory>& sources, eKxMapRequestResult result);
};
