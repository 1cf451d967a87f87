#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "RenderEngine/Proxy/IKxMapResourceProxy.h"

class KxFileResourceProxy;

namespace Kx {
namespace Tools {

// A resource proxy that reads names as files below one directory with the
// engine's file proxy, on the calling thread, and remembers every name it was
// asked for. URLs are not served: the synchronous request returns false
// without completing them.
class FileResourceProxy : public IKxMapResourceProxy {
 public:
  explicit FileResourceProxy(const std::string& root);

  bool RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>& request) override;
  void RequestResource(const std::shared_ptr<IKxMapResourceData>& request, unsigned int priority) override;
  void CancelRequest(const std::shared_ptr<IKxMapResourceData>&) override {}
  bool PrefetchSupported(const std::string&) const override { return false; }
  void RequestResourcePrefetch(const std::string&, const std::string&, unsigned int) override {}
  void EnableHttpProxy(const std::string&, int, const std::string&, const std::string&) override {}
  void DisableHttpProxy() override {}

  std::vector<std::string> RequestedNames() const;

 private:
  const std::shared_ptr<KxFileResourceProxy> m_files;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_requested;
};

}  // namespace Tools
}  // namespace Kx
