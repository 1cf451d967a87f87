/*
 * Gives the host plain calls to set the data folders and log sink, make the render device and the
 * data sources, and write routes. CreateDataSources checks the resource folder, stores it for the
 * whole process and builds the factory with TranslateResource, which turns names into paths below
 * that folder. The route calls look up the factory's route store and pass each piece on to it.
 */
#include "RenderEngine/KxMapHostServices.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "GenericProxy/Fonts/KxFreeTypeGlyphProxy.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/Raster/KxRasterServiceSettings.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"
#include "RenderInterface/GLES/KxGL.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "foundation/DataPaths.h"
#include "foundation/Log.h"
#include "foundation/PlatformLog.h"

using Kx::Foundation::LogLevel_Error;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapHostServices");

namespace {

// The mutex guards m_path, which CreateDataSources writes while data-source workers may be reading
// it.
struct ResourceFolder {
  std::mutex m_mutex;
  std::string m_path;
};

// Never destroyed: data-source workers may translate names while the process exits.
ResourceFolder& TheResourceFolder() {
  static ResourceFolder* const folder = new ResourceFolder;
  return *folder;
}

// The data sources' file-name translator: the resource folder, "/" and the name.
const std::string TranslateResource(const std::string& name) {
  // Host icon names, model sources and downloaded data all arrive here.
  if (!KxMapConfigData::IsSafeResourceName(name, "file name")) return std::string();
  ResourceFolder& folder = TheResourceFolder();
  std::lock_guard<std::mutex> lock(folder.m_mutex);
  return folder.m_path + "/" + name;
}

// Why the folder cannot serve as the resource folder, or empty when it can:
// every program the engine draws with is built from the sources below it.
std::string ResourceFolderFault(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return "does not exist or is not a folder";
  const fs::path shaders = fs::path(folder) / "shaders";
  // The error_code overloads report a missing or unreadable folder instead of throwing: the loop
  // then does not start and the fault below is returned. Only files directly in shaders count, and
  // the first .glsl file ends the search.
  for (fs::directory_iterator it(shaders, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".glsl" && it->is_regular_file(error)) return std::string();
  }
  return "holds no shader sources (shaders/*.glsl)";
}

// The route store of data sources CreateDataSources made; null for others.
std::shared_ptr<KxGenericRouteProxy> RouteStore(const std::shared_ptr<IKxMapProxyFactory>& sources) {
  // The cast gives null for an empty pointer as well as for another factory class; the route calls
  // below then do nothing.
  const auto generic = std::dynamic_pointer_cast<KxGenericProxyFactoryTSI>(sources);
  return generic ? generic->GetGenericRouteProxy() : nullptr;
}

}  // namespace

// The data sources take their caches from the cache folder, so set it before CreateDataSources.
void KxMapHostServices::SetDataFolders(const std::string& cacheFolder, const std::string& storageFolder) {
  Kx::Foundation::SimpleFileSystem::SetDataCachePath(cacheFolder);
  Kx::Foundation::SimpleFileSystem::SetDataStoragePath(storageFolder);
}

void KxMapHostServices::SetLogLines(LogLines lines) { Kx::Foundation::PlatformLog::SetSink(std::move(lines)); }

std::shared_ptr<Kx::Graphics::RenderInterface> KxMapHostServices::CreateRenderInterface() {
  // A device made without a context reads no limits and would draw nothing.
  if (!KxGlHasCurrentContext()) {
    KX_LOG(s_topic, LogLevel_Error)
        << "CreateRenderInterface: no OpenGL ES context is current on this thread; no device made";
    return nullptr;
  }
  return std::make_shared<Kx::Graphics::GLESRenderInterface>();
}

bool KxMapHostServices::CheckResourceFolder(const std::string& resourceFolder, const char* caller, const char* what) {
  // The fault is worded to continue the log sentence, as in: CreateDataSources: the resource
  // folder "/res" does not exist or is not a folder; no data sources made.
  const std::string fault = ResourceFolderFault(resourceFolder);
  if (fault.empty()) return true;
  KX_LOG(s_topic, LogLevel_Error) << caller << ": the resource folder \"" << resourceFolder << "\" " << fault
                                  << "; no " << what << " made";
  return false;
}

std::shared_ptr<IKxMapProxyFactory> KxMapHostServices::CreateDataSources(const std::string& resourceFolder,
                                                                         const std::string& vectorUrl,
                                                                         const std::string& trafficUrl) {
  // Checked before anything changes, so a bad folder leaves the earlier path in force.
  if (!CheckResourceFolder(resourceFolder, "CreateDataSources", "data sources")) return nullptr;
  {
    // The path is set before the factory exists, so that its first name lookups find it. The block
    // ends the lock before the factory is built, because TranslateResource takes the same mutex.
    // The process has one path, so a second call also redirects the sources made earlier.
    ResourceFolder& folder = TheResourceFolder();
    std::lock_guard<std::mutex> lock(folder.m_mutex);
    folder.m_path = resourceFolder;
  }
  // The imagery key goes to the raster source alone, as the Java binding hands it.
  auto sources = std::make_shared<KxGenericProxyFactoryTSI>(8, KxRasterServiceSettings::Get().imageryAccessKey,
                                                            &TranslateResource);
  sources->SetVectorURLProperties(vectorUrl, "");
  // An empty base would switch traffic off; skipping the call leaves the traffic source's address
  // as the factory made it.
  if (!trafficUrl.empty()) sources->SetTrafficURLProperties(trafficUrl, "");
  // Asking for the glyph proxy makes it now, so its font folder is set before the engine can get
  // hold of it.
  sources->GetFreeTypeGlyphProxy()->FontFolder(resourceFolder + "/fonts");
  return sources;
}

void KxMapHostServices::SetRouteClear(const std::shared_ptr<IKxMapProxyFactory>& sources) {
  if (const auto routes = RouteStore(sources)) routes->Clear();
}

// A batch runs NewRoute, NewSegment, NewEdge and its AddPoint calls, and route requests see it
// only after SetRequestResult with Complete. The parameters come first here but last in the
// store's NewRoute.
void KxMapHostServices::SetRouteNewRoute(const std::shared_ptr<IKxMapProxyFactory>& sources,
                                         const KxMapArrowParams& params, const std::string& name,
                                         const std::string& style) {
  if (const auto routes = RouteStore(sources)) routes->NewRoute(name, style, params);
}

void KxMapHostServices::SetRouteNewSegment(const std::shared_ptr<IKxMapProxyFactory>& sources) {
  if (const auto routes = RouteStore(sources)) routes->NewSegment();
}

void KxMapHostServices::SetRouteNewEdge(const std::shared_ptr<IKxMapProxyFactory>& sources) {
  if (const auto routes = RouteStore(sources)) routes->NewEdge();
}

void KxMapHostServices::SetRouteAddPoint(const std::shared_ptr<IKxMapProxyFactory>& sources, double latitude,
                                         double longitude, double height) {
  if (const auto routes = RouteStore(sources)) routes->AddPoint(latitude, longitude, height);
}

// Ends the batch whatever the result; a host that gives up on a route must still call this, or the
// next Complete commits the leftover pieces as well.
void KxMapHostServices::SetRequestResult(const std::shared_ptr<IKxMapProxyFactory>& sources,
                                         eKxMapRequestResult result) {
  if (const auto routes = RouteStore(sources)) routes->SetRequestResult(result);
}
