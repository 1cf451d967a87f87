#include "RenderEngine/KxMapHostServices.h"

#include <mutex>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/KxRasterServiceSettings.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "foundation/DataPaths.h"

namespace {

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

}  // namespace

void KxMapHostServices::SetDataFolders(const std::string& cacheFolder, const std::string& storageFolder) {
  Kx::Foundation::SimpleFileSystem::SetDataCachePath(cacheFolder);
  Kx::Foundation::SimpleFileSystem::SetDataStoragePath(storageFolder);
}

std::shared_ptr<Kx::Graphics::RenderInterface> KxMapHostServices::CreateRenderInterface() {
  return std::make_shared<Kx::Graphics::GLESRenderInterface>();
}

std::shared_ptr<IKxMapProxyFactory> KxMapHostServices::CreateDataSources(const std::string& resourceFolder,
                                                                         const std::string& vectorUrl,
                                                                         const std::string& trafficUrl) {
  {
    ResourceFolder& folder = TheResourceFolder();
    std::lock_guard<std::mutex> lock(folder.m_mutex);
    folder.m_path = resourceFolder;
  }
  // The imagery key goes to the raster source alone, as the Java binding hands it.
  auto sources = std::make_shared<KxGenericProxyFactoryTSI>(8, KxRasterServiceSettings::Get().imageryAccessKey,
                                                            &TranslateResource);
  sources->SetVectorURLProperties(vectorUrl, "");
  if (!trafficUrl.empty()) sources->SetTrafficURLProperties(trafficUrl, "");
  return sources;
}
