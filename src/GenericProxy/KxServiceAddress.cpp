/*
 * Holds a service's base and query as one value and checks the text of service addresses. The
 * setters build the new pair under the lock and leave it to Replace to store it and count the
 * change. The static functions use no shared state: Refusal asks Fault, which relies on
 * NamesScheme, and turns the reason into a log line.
 */
#include "GenericProxy/KxServiceAddress.h"

#include <strings.h>

#include <utility>

#include "url/MaskUrl.h"

namespace {

// Why `url` cannot be a service's base; empty when it can.
std::string Fault(const std::string& url) {
  if (url.empty()) return "is empty";
  if (!KxServiceAddress::NamesScheme(url)) return "names no scheme (http:// or https://)";
  // Always found, as NamesScheme has just passed.
  const size_t colon = url.find("://");
  const std::string scheme = url.substr(0, colon);
  // The only two the transfers speak.
  if (strcasecmp(scheme.c_str(), "http") != 0 && strcasecmp(scheme.c_str(), "https") != 0)
    return "names the scheme \"" + scheme + "\", neither http nor https";
  const size_t host = colon + 3;
  if (host == url.size() || url.find_first_of("/?#", host) == host) return "names no host";
  return std::string();
}

}  // namespace

void KxServiceAddress::Set(const std::string& base, const std::string& query) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Replace(Value{base, query});
}

void KxServiceAddress::SetBase(const std::string& base) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Replace(Value{base, m_value.query});
}

void KxServiceAddress::SetQuery(const std::string& query) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Replace(Value{m_value.base, query});
}

KxServiceAddress::Value KxServiceAddress::Get() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_value;
}

uint64_t KxServiceAddress::Version() const {
  // Get locks separately, so the value may change between the two calls. Reading the version first
  // makes such a change show as a later difference.
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_version;
}

void KxServiceAddress::Replace(Value value) {
  if (value.base == m_value.base && value.query == m_value.query) return;
  m_value = std::move(value);
  ++m_version;
}

std::string KxServiceAddress::Join(const std::string& base, const std::string& path) {
  size_t end = base.size();
  while (end > 0 && base[end - 1] == '/') --end;
  return base.substr(0, end) + path;
}

bool KxServiceAddress::NamesScheme(const std::string& address) {
  const size_t colon = address.find("://");
  return colon != std::string::npos && address.find('/') == colon + 1;
}

std::string KxServiceAddress::Refusal(const std::string& setting, const std::string& url) {
  const std::string fault = Fault(url);
  if (fault.empty()) return fault;
  return setting + " \"" + Kx::Url::MaskUrl(url) + "\" refused: it " + fault + "; no request is made with it";
}
