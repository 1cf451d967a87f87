#include "GenericProxy/KxServiceAddress.h"

#include <utility>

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
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_version;
}

void KxServiceAddress::Replace(Value value) {
  if (value.base == m_value.base && value.query == m_value.query) return;
  m_value = std::move(value);
  ++m_version;
}
