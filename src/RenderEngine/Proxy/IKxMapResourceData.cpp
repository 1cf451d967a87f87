#include "RenderEngine/Proxy/IKxMapResourceData.h"

IKxMapResourceData::IKxMapResourceData() : m_requestSource("default"), m_cacheName(DefaultCacheName()) {}

const std::string& IKxMapResourceData::DefaultCacheName() {
  static const std::string s_name("cache.db");
  return s_name;
}

void IKxMapResourceData::RefuseResource() {
  m_refused = true;
  if (m_refusalListener) m_refusalListener->Refused();
}
