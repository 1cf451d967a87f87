#pragma once
// The address of a tile service as the host sets it: the base URL and the
// query text that goes with it, which may carry the service's access key.
// The two are one value, replaced in one step and read in one step, so that
// no request goes out with the base of one setting and the query of
// another. Any thread may set or read it.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "url/ServiceUrl.h"

class KxServiceAddress {
 public:
  struct Value {
    std::string base;
    std::string query;
  };

  // `setting` names the address in the error line that refuses a base,
  // logged under the topic `topic` when the base is set.
  KxServiceAddress(std::string setting, const char* topic);

  // Replaces both parts.
  void Set(const std::string& base, const std::string& query);
  // Replace one part and keep the other.
  void SetBase(const std::string& base);
  void SetQuery(const std::string& query);
  Value Get() const;
  // Counts the changes of the value; setting what it holds already changes
  // nothing. The tiles loaded from the service are reloaded when it moves.
  uint64_t Version() const;

  // The URL of `path` with the parameters `parameters` at the service
  // (Kx::Url::ServiceUrl::Join), the query set with the address joined
  // after them; nothing while the base is empty or refused. A base that
  // names no scheme is asked as the transfers would guess it.
  std::optional<std::string> Url(const std::string& path, const std::string& parameters = std::string()) const;

 private:
  // Under the lock.
  void Replace(Value value);

  const std::string m_setting;
  const char* const m_topic;
  mutable std::mutex m_mutex;
  Value m_value;
  // The base as read; nothing when empty or refused.
  std::optional<Kx::Url::ServiceUrl> m_base;
  uint64_t m_version = 0;
};
