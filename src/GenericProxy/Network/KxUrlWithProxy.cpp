/*
 * Pairs a handle with a settings version, noted after the handle is configured, so that
 * Synchronized tells whether it needs configuring again.
 */
#include "GenericProxy/Network/KxUrlWithProxy.h"

#include "url/KxUrl.h"

KxUrlWithProxy::KxUrlWithProxy() : m_url(std::make_shared<KxUrl>()) {}

void KxUrlWithProxy::Set(unsigned version, const std::string& host, int port, const std::string& user,
                         const std::string& password) {
  m_url->SetProxyConfiguration(host, port, user, password);
  m_version = version;
}

void KxUrlWithProxy::Set(unsigned version) {
  m_url->ClearProxyConfiguration();
  m_version = version;
}
