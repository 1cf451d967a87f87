/*
 * Requests go from RequestResource into a queue, Serve takes them out a batch at a time, and
 * Complete logs each one and gives it its bytes and result on the calling thread; a synchronous
 * request goes straight to Complete. One mutex guards the bytes, the queue and the log.
 */
#include "support/ServedResources.h"

#include <algorithm>

#include "RenderEngine/Proxy/IKxMapResourceData.h"

namespace Kx {
namespace Fuzz {

void ServedResources::Set(const std::string& prefix, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bytes[prefix] = bytes;
}

// Waiting requests are dropped without a result, so they stay unsettled.
void ServedResources::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bytes.clear();
  m_waiting.clear();
  m_served.clear();
}

std::vector<std::pair<std::string, std::string>> ServedResources::Served() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_served;
}

bool ServedResources::Complete(const std::shared_ptr<IKxMapResourceData>& request) {
  std::vector<uint8_t> bytes;
  bool found = false;
  {
    // The lock ends before the request gets its result: completing it may ask for more resources,
    // and RequestResource takes this same mutex, which is not recursive.
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string& name = request->GetResourceName();
    m_served.emplace_back(name, request->GetCacheName());
    size_t longest = 0;
    for (const auto& [prefix, served] : m_bytes) {
      // With "a/" and "a/b/" set, "a/b/c" gets the bytes of "a/b/". Testing `found` lets an empty
      // prefix match, as its size never exceeds 0.
      if (name.compare(0, prefix.size(), prefix) == 0 && (!found || prefix.size() > longest)) {
        bytes = served;
        longest = prefix.size();
        found = true;
      }
    }
  }
  if (!found) {
    request->SetRequestResult(eKxMapRequestResult_NotFound);
    return false;
  }
  // As the network proxy hands bytes over: exactly their size, never null.
  KxMapResource resource;
  resource.data.reset(new unsigned char[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), resource.data.get());
  resource.size = resource.length = static_cast<uint32_t>(bytes.size());
  // The bytes go in before the result, so they are there when the request learns it is complete.
  request->SetResource(resource);
  request->SetRequestResult(eKxMapRequestResult_Complete);
  return true;
}

size_t ServedResources::Serve() {
  size_t served = 0;
  for (;;) {
    std::vector<std::shared_ptr<IKxMapResourceData>> waiting;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      waiting.swap(m_waiting);
    }
    if (waiting.empty()) return served;
    for (const auto& request : waiting) {
      Complete(request);
      ++served;
    }
  }
}

bool ServedResources::RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>& request) {
  return request && Complete(request);
}

void ServedResources::RequestResource(const std::shared_ptr<IKxMapResourceData>& request, unsigned int) {
  if (!request) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_waiting.push_back(request);
}

// Reaches only requests still queued; one already in Serve's current batch is completed all the
// same.
void ServedResources::CancelRequest(const std::shared_ptr<IKxMapResourceData>& request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), request), m_waiting.end());
}

}  // namespace Fuzz
}  // namespace Kx
