#pragma once
// A request as the loopback tile server received it.
#include <string>
#include <utility>
#include <vector>

namespace Kx {
namespace Tools {

struct RecordedRequest {
  std::string method;
  // As sent: "/path?query", or "http://host:port/path?query" in proxy mode.
  std::string target;
  // The target's path, without scheme, authority and query.
  std::string path;
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The client's port: one port per connection, so tests can count connections.
  int clientPort = 0;
  // True for an absolute-form target, that is, a request to a forward proxy.
  bool proxied = false;

  // The first value of the header `name` (any letter case); "" when missing.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

}  // namespace Tools
}  // namespace Kx
