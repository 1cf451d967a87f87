#include "url/MaskUrl.h"

#include "url/ServiceUrl.h"

namespace Kx {
namespace Url {

std::string MaskUrl(const std::string& url) { return ServiceUrl::Mask(url); }

}  // namespace Url
}  // namespace Kx
