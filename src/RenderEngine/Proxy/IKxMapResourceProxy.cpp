/*
 * Completes the short prefetch calls with the default cache name and forwards them to the virtual
 * overloads a source implements. A name counts as a URL when "://" occurs anywhere in it.
 */
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"

#include "RenderEngine/Proxy/IKxMapResourceData.h"

bool IKxMapResourceProxy::PrefetchSupported() const {
  return PrefetchSupported(IKxMapResourceData::DefaultCacheName());
}

void IKxMapResourceProxy::RequestResourcePrefetch(const std::string& url, unsigned int priority) {
  RequestResourcePrefetch(url, IKxMapResourceData::DefaultCacheName(), priority);
}

bool IKxMapResourceProxy::IsURL(const std::string& name) { return name.find("://") != std::string::npos; }

bool IKxMapResourceProxy::IsURL(const IKxMapResourceData& request) { return IsURL(request.GetResourceName()); }
