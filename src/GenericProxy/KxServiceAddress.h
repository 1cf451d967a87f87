#pragma once
// The address of a tile service as the host sets it: the base URL and the
// query text that goes with it, which may carry the service's access key.
// The two are one value, replaced in one step and read in one step, so that
// no request goes out with the base of one setting and the query of
// another. Any thread may set or read it.
#include <cstdint>
#include <mutex>
#include <string>

class KxServiceAddress {
 public:
  struct Value {
    std::string base;
    std::string query;
  };

  // Replaces both parts.
  void Set(const std::string& base, const std::string& query);
  // Replace one part and keep the other.
  void SetBase(const std::string& base);
  void SetQuery(const std::string& query);
  Value Get() const;
  // Counts the changes of the value; setting what it holds already changes
  // nothing. The tiles loaded from the service are reloaded when it moves.
  uint64_t Version() const;

  // A base address and a path that begins with "/", with one "/" between
  // them however many the base ends with: "http://host:port/" is written
  // for "http://host:port".
  static std::string Join(const std::string& base, const std::string& path);
  // Whether `address` begins with a scheme ("name://").
  static bool NamesScheme(const std::string& address);
  // The error line that refuses `url` as the base of a service, naming the
  // setting it came from, or empty when it may be asked: it must name http
  // or https (in any case) and a host after it. Any key in it is masked.
  static std::string Refusal(const std::string& setting, const std::string& url);

 private:
  // Under the lock.
  void Replace(Value value);

  mutable std::mutex m_mutex;
  Value m_value;
  uint64_t m_version = 0;
};
