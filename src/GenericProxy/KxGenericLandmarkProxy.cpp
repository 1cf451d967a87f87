/*
 * Answers landmark tile requests with NotFound on the caller's thread and keeps the resource proxy
 * and base URL it is given, the URL behind a mutex.
 */
#include "GenericProxy/KxGenericLandmarkProxy.h"

#include "RenderEngine/Proxy/KxMapLandmarkData.h"

const std::string& KxGenericLandmarkProxy::DefaultCacheName() {
  static const std::string name("cityscape.db");
  return name;
}

KxGenericLandmarkProxy::KxGenericLandmarkProxy(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy)
    : m_resourceProxy(resourceProxy) {}

KxGenericLandmarkProxy::~KxGenericLandmarkProxy() = default;

void KxGenericLandmarkProxy::RequestTile(const std::shared_ptr<KxMapLandmarkData>& request) {
  if (request) request->SetRequestResult(eKxMapRequestResult_NotFound);
}

// RequestTile has set the request's result by the time it returns, so nothing is left to cancel.
void KxGenericLandmarkProxy::CancelRequest(const std::shared_ptr<KxMapLandmarkData>&) {}

void KxGenericLandmarkProxy::SetLandmarkBaseURL(const std::string& url) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_baseUrl = url;
}

std::string KxGenericLandmarkProxy::GetLandmarkBaseURL() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_baseUrl;
}
