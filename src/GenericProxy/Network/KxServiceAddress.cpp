/*
 * Keeps a base URL, its parsed form and its query in step under one mutex. The setters go through
 * Replace, which ignores an equal value, registers the secrets, parses a changed base and moves
 * the version. Url joins requests onto the parsed form.
 */
#include "GenericProxy/Network/KxServiceAddress.h"

#include <utility>

#include "foundation/Log.h"
#include "url/SecretParameters.h"

KX_LOG_INIT();

KxServiceAddress::KxServiceAddress(std::string setting, const char* topic)
    : m_setting(std::move(setting)), m_topic(topic) {}

void KxServiceAddress::Set(const std::string& base, const std::string& query) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Replace(Value{base, query});
}

void KxServiceAddress::SetBase(const std::string& base) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The old query is read under the same lock as the replacement, so a concurrent setter cannot
  // slip in between.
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
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_version;
}

std::optional<std::string> KxServiceAddress::Url(const std::string& path, const std::string& parameters) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_base) return std::nullopt;
  // The "&" belongs only between two non-empty parts: "a=1" and "k=2" give "a=1&k=2", while an
  // empty side leaves the other unchanged.
  if (parameters.empty() || m_value.query.empty()) return m_base->Join(path, parameters + m_value.query);
  return m_base->Join(path, parameters + "&" + m_value.query);
}

void KxServiceAddress::Replace(Value value) {
  if (value.base == m_value.base && value.query == m_value.query) return;
  // The query is the address's secret part, whatever its parameters' names.
  Kx::Url::SecretParameters::Add(value.query);
  if (value.base != m_value.base) {
    std::string fault;
    m_base = Kx::Url::ServiceUrl::Read(value.base, {Kx::Url::ServiceUrl::NoScheme::kGuessed, false}, &fault);
    // So is the base's own query: a host may write its key into the URL.
    if (m_base) Kx::Url::SecretParameters::Add(m_base->Query());
    if (!m_base && !value.base.empty()) {
      Kx::Foundation::Topic topic(m_topic);
      KX_LOG(topic, Kx::Foundation::LogLevel_Error) << Kx::Url::ServiceUrl::Refusal(m_setting, value.base, fault);
    }
  }
  // A refused base is stored too: Get returns it, Url gives nothing, and setting it again logs no
  // second error.
  m_value = std::move(value);
  ++m_version;
}
