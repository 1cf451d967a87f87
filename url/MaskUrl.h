#pragma once
#include <string>

namespace Kx {
namespace Url {

// `url` fit for a log line or a record: the user-info ("user:password@") is
// dropped and the value of every query parameter named "key" (the access key
// of map services) is replaced by "***". Other text passes unchanged.
std::string MaskUrl(const std::string& url);

}  // namespace Url
}  // namespace Kx
