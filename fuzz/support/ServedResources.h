#pragma once
// A resource source for fuzz targets, in place of the caches and the
// network: requests wait until Serve, which completes each with the bytes
// the target set for the longest prefix of its name (Complete), or NotFound
// when no prefix matches. Requests made while serving (a tile that asks for
// its textures) are served in the same call.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Proxy/IKxMapResourceProxy.h"

namespace Kx {
namespace Fuzz {

class ServedResources : public IKxMapResourceProxy {
 public:
  // The bytes later requests of names starting with `prefix` get.
  void Set(const std::string& prefix, const std::vector<uint8_t>& bytes);
  // Forgets the bytes, the waiting requests and the names served.
  void Clear();
  // The name and cache name of every request completed since Clear, in
  // order.
  std::vector<std::pair<std::string, std::string>> Served() const;

  // Completes the waiting requests, and those they make meanwhile, in order;
  // how many it completed.
  size_t Serve();

  bool RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>& request) override;
  void RequestResource(const std::shared_ptr<IKxMapResourceData>& request, unsigned int priority) override;
  void CancelRequest(const std::shared_ptr<IKxMapResourceData>& request) override;
  bool PrefetchSupported(const std::string&) const override { return false; }
  void RequestResourcePrefetch(const std::string&, const std::string&, unsigned int) override {}
  void EnableHttpProxy(const std::string&, int, const std::string&, const std::string&) override {}
  void DisableHttpProxy() override {}

 private:
  // Completes one request; true when it got bytes.
  bool Complete(const std::shared_ptr<IKxMapResourceData>& request);

  mutable std::mutex m_mutex;
  std::map<std::string, std::vector<uint8_t>> m_bytes;  // by prefix
  std::vector<std::shared_ptr<IKxMapResourceData>> m_waiting;
  std::vector<std::pair<std::string, std::string>> m_served;
};

}  // namespace Fuzz
}  // namespace Kx
