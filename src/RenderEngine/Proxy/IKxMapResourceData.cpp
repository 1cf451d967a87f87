#include "RenderEngine/Proxy/IKxMapResourceData.h"

IKxMapResourceData::IKxMapResourceData() : m_requestSource("default"), m_cacheName(DefaultCacheName()) {}

const std::string& IKxMapResourceData::DefaultCacheName() {
  // Never destroyed: requests are made on worker threads up to the process's end.
  static const std::string* const s_name = new std::string("cache.db");
  return *s_name;
}

void IKxMapResourceData::RefuseResource() {
  m_refused = true;
  if (m_refusalListener) m_refusalListener->Refused();
}
