#pragma once
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RenderEngine/Proxy/IKxMapResourceData.h"
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"

namespace Kx {
namespace Test {

// A resource proxy that keeps asynchronous requests until the test completes
// them, and records the names requested and cancelled.
class ManualResourceProxy : public IKxMapResourceProxy {
 public:
  bool RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>&) override { return false; }
  void RequestResource(const std::shared_ptr<IKxMapResourceData>& request, unsigned int priority) override;
  // Withdraws the request from the waiting ones.
  void CancelRequest(const std::shared_ptr<IKxMapResourceData>& request) override;
  bool PrefetchSupported(const std::string&) const override { return false; }
  void RequestResourcePrefetch(const std::string&, const std::string&, unsigned int) override {}
  void EnableHttpProxy(const std::string&, int, const std::string&, const std::string&) override {}
  void DisableHttpProxy() override {}

  // The oldest waiting request, handed over to the caller; empty when none waits.
  std::shared_ptr<IKxMapResourceData> Take();
  std::vector<std::string> Names() const;
  std::vector<std::string> Cancelled() const;
  std::vector<unsigned> Priorities() const;

 private:
  mutable std::mutex m_mutex;
  std::deque<std::shared_ptr<IKxMapResourceData>> m_waiting;
  std::vector<std::string> m_names;
  std::vector<std::string> m_cancelled;
  std::vector<unsigned> m_priorities;
};

}  // namespace Test
}  // namespace Kx
