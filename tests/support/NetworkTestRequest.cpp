/*
 * Gives tests a request they can watch from outside, and the means to keep a download pool busy.
 * Completions are counted as results arrive, while replacement notices go to a shared block that
 * the hook and the waiting test both hold. OccupyPool sends four slow requests through the proxy
 * and hands them to the caller, who passes the same list to ReleasePool.
 */
#include "support/NetworkTestRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "RenderEngine/Proxy/IKxMapResourceProxy.h"
#include "tileserver/TileServer.h"

namespace Kx {
namespace Test {

std::shared_ptr<NetworkTestRequest> NetworkTestRequest::Make(const std::string& url, const std::string& source) {
  auto request = std::make_shared<NetworkTestRequest>(url);
  request->SetRequestSource(source);
  return request;
}

// The count rises before the base class takes the result, so code that the base call sets off
// already finds this completion counted.
void NetworkTestRequest::SetRequestResult(eKxMapRequestResult result) {
  ++m_completions;
  KxMapResourceData::SetRequestResult(result);
}

std::function<void()> NetworkTestRequest::ReplacedHook() const {
  // The hook captures the shared block by value and not the request, so it still has a valid mutex
  // and counter when it runs after the request is gone.
  return [replacements = m_replacements] {
    {
      std::lock_guard<std::mutex> lock(replacements->mutex);
      ++replacements->count;
    }
    // Notifying after the lock is released spares the woken thread a wait for the mutex.
    replacements->told.notify_all();
  };
}

bool NetworkTestRequest::WaitReplaced(long milliseconds) const {
  std::unique_lock<std::mutex> lock(m_replacements->mutex);
  // The predicate also catches a notice that came before the wait. The count is never reset, so
  // after the first notice each later call returns true at once.
  return m_replacements->told.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                       [this] { return m_replacements->count > 0; });
}

bool NetworkTestRequest::HasBytes() const { return GetResource().data != nullptr; }

std::string NetworkTestRequest::Bytes() const {
  const KxMapResource resource = GetResource();
  return resource.data ? std::string(reinterpret_cast<const char*>(resource.data.get()), resource.length)
                       : std::string();
}

KxMapResource ResourceOf(const std::string& text) {
  KxMapResource resource;
  // Even an empty text gets a non-null array, so the resource reads as holding zero bytes and not
  // as having no data.
  resource.data.reset(new unsigned char[text.size()]);
  std::copy(text.begin(), text.end(), resource.data.get());
  resource.size = resource.length = static_cast<uint32_t>(text.size());
  return resource;
}

std::vector<std::shared_ptr<NetworkTestRequest>> OccupyPool(IKxMapResourceProxy& proxy, Tools::TileServer& server,
                                                            const std::string& source, const std::string& cacheName) {
  // 6000 bytes at one byte per 100 ms last 600 seconds, far longer than the wait below.
  Tools::ScriptedResponse slow = Tools::ScriptedResponse::Ok(std::string(6000, 's'));
  slow.trickleBytes = 1;
  slow.trickleInterval = std::chrono::milliseconds(100);
  const std::string path = "/slow/" + source;
  server.SetRoute(path, slow);
  std::vector<std::shared_ptr<NetworkTestRequest>> downloads;
  for (int i = 0; i < 4; ++i) {
    // Four names: requests of one name would share one download.
    downloads.push_back(NetworkTestRequest::Make(server.Url(path + "?n=" + std::to_string(i)), source));
    downloads.back()->SetCacheName(cacheName);
    proxy.RequestResource(downloads.back(), 100);
  }
  // A timeout marks the test failed but does not stop it: the downloads are still returned, so the
  // caller can cancel them.
  EXPECT_TRUE(server.WaitForRequests(path, 4)) << "the pool of " << source << " did not fill";
  return downloads;
}

void ReleasePool(IKxMapResourceProxy& proxy, const std::vector<std::shared_ptr<NetworkTestRequest>>& downloads) {
  for (const auto& download : downloads) proxy.CancelRequest(download);
}

}  // namespace Test
}  // namespace Kx
