#pragma once
// The query parameters whose values no log line or record may show: those
// that tile services name their credentials with ("key", "access_token",
// ...), in any case, and every parameter that a host gave with a service's
// address, whatever its name. A process-wide list: the lines that show a
// URL know only the URL. Any thread may use it.
#include <string>

namespace Kx {
namespace Url {

class SecretParameters {
 public:
  // From now on the names of the parameters of `query` ("a=1&b" names "a"
  // and "b") are secret too, in any case, to the end of the process.
  static void Add(const std::string& query);
  // `query` ("a=1&key=s&b") with the value of each secret parameter shown as
  // "***" ("a=1&key=***&b"), and a secret one without a value as "***".
  static std::string Mask(const std::string& query);
};

}  // namespace Url
}  // namespace Kx
