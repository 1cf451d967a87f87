#pragma once
#include <string>

namespace Kx {
namespace Url {

// `url` fit for a log line or a record: its user-info ("user:password@")
// and fragment dropped, and the value of each query parameter that names a
// credential ("key", "access_token"...) or that a host gave with a
// service's address shown as "***" (ServiceUrl::Mask). Other text passes
// unchanged, but for its control characters.
std::string MaskUrl(const std::string& url);

}  // namespace Url
}  // namespace Kx
