#pragma once
// The query parameters whose values no log line or record may show: every
// parameter whose name looks like a credential's (a rule, not a list: see
// Mask), and every parameter that a host gave with a service's address,
// whatever its name. Process-wide: the lines that show a URL know only the
// URL. Any thread may use it.
#include <functional>
#include <string>

namespace Kx {
namespace Url {

class SecretParameters {
 public:
  // From now on the names of the parameters of `query` ("a=1&b" names "a"
  // and "b") are secret too, compared as Mask compares names, to the end of
  // the process.
  static void Add(const std::string& query);
  // `query` ("a=1&key=s&b") with the value of each secret parameter shown as
  // "***" ("a=1&key=***&b"), each time it occurs, and a secret one without a
  // value as "***"; parameters are parted by "&" or ";". A name is compared
  // percent-decoded, in any case, with "-" and "_" ignored ("Access-Token",
  // "access%5Ftoken" and "accessToken" are one name); it is secret when it
  // contains "token", "key", "secret", "passw", "signature", "auth" or
  // "credential", or is "sig" or "code". A value that holds an address or a
  // query of its own (percent-decoded, a "://", "@", "?", "#", "=", "&" or
  // ";") is secret whatever its name: a password or key may sit anywhere
  // in it. With `everyValue`, every value is.
  static std::string Mask(const std::string& query, bool everyValue = false);
  // Calls `visit` with each parameter of `query` in turn ("a=1", "b"),
  // whether its value is secret as Mask tells, and the separator after it
  // ('&' or ';', '\0' after the last).
  using Visit = std::function<void(const std::string& parameter, bool secret, char separator)>;
  static void Each(const std::string& query, const Visit& visit, bool everyValue = false);
  // The name of `parameter` ("Access%5FToken=T") as names are compared:
  // percent-decoded, in lower case, without "-" and "_" ("accesstoken").
  static std::string NameOf(const std::string& parameter);
};

}  // namespace Url
}  // namespace Kx
