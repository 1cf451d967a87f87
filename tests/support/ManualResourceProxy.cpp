/*
 * Parks requests in arrival order until a test takes them, and logs names, priorities and
 * cancellations. One mutex guards it all, and the getters return copies. The logs only grow:
 * taking or cancelling a request leaves its name in place.
 */
#include "support/ManualResourceProxy.h"

#include <algorithm>

namespace Kx {
namespace Test {

void ManualResourceProxy::RequestResource(const std::shared_ptr<IKxMapResourceData>& request, unsigned int priority) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_waiting.push_back(request);
  m_names.push_back(request->GetResourceName());
  // Pushed together with the name, so index i in Names and Priorities means the same request.
  m_priorities.push_back(priority);
}

void ManualResourceProxy::CancelRequest(const std::shared_ptr<IKxMapResourceData>& request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Recorded even if the request is no longer waiting, for instance after Take.
  m_cancelled.push_back(request->GetResourceName());
  m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), request), m_waiting.end());
}

std::shared_ptr<IKxMapResourceData> ManualResourceProxy::Take() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_waiting.empty()) return nullptr;
  auto request = m_waiting.front();
  m_waiting.pop_front();
  return request;
}

std::vector<std::string> ManualResourceProxy::Names() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_names;
}

std::vector<std::string> ManualResourceProxy::Cancelled() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_cancelled;
}

std::vector<unsigned> ManualResourceProxy::Priorities() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_priorities;
}

}  // namespace Test
}  // namespace Kx
