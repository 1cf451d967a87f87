/*
 * Both request methods take one path: record the name, turn URLs away, and hand the rest to the
 * file proxy, which reads below the root.
 */
#include "support/FileResourceProxy.h"

#include "GenericProxy/Network/KxFileResourceProxy.h"
#include "RenderEngine/Proxy/IKxMapResourceData.h"

namespace Kx {
namespace Tools {

FileResourceProxy::FileResourceProxy(const std::string& root)
    : m_files(KxFileResourceProxy::Create(1, [root](const std::string& name) { return root + "/" + name; })) {}

bool FileResourceProxy::RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>& request) {
  const std::string& name = request->GetResourceName();
  {
    // Held only while the list grows, so a slow file read does not block RequestedNames; a URL is
    // recorded before it is refused.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requested.push_back(name);
  }
  if (IsURL(name)) {
    return false;
  }
  return m_files->RequestResourceSynchronously(request);
}

void FileResourceProxy::RequestResource(const std::shared_ptr<IKxMapResourceData>& request, unsigned int) {
  RequestResourceSynchronously(request);
}

// Returns a copy made under the lock, so the caller can walk it while other threads add names.
std::vector<std::string> FileResourceProxy::RequestedNames() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requested;
}

}  // namespace Tools
}  // namespace Kx
