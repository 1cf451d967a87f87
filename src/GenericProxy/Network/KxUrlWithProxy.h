#pragma once
// One reusable HTTP handle of the network proxy with the version of the HTTP
// proxy settings it carries, so settings reach a handle only when they
// changed since its last transfer.
#include <memory>
#include <string>

class KxUrl;

class KxUrlWithProxy {
 public:
  KxUrlWithProxy();

  const std::shared_ptr<KxUrl>& Url() const { return m_url; }
  unsigned Version() const { return m_version; }
  bool Synchronized(unsigned version) const { return m_version == version; }

  // Later transfers go through the proxy; a refused setting (an empty host)
  // leaves the handle as it was, but it counts as brought up to date.
  void Set(unsigned version, const std::string& host, int port, const std::string& user,
           const std::string& password);
  // Later transfers go direct.
  void Set(unsigned version);

 private:
  std::shared_ptr<KxUrl> m_url;
  unsigned m_version = 0;
};
