/*
 * Each call makes a new DefaultUrl, so callers share no transfer object.
 */
#include "url/DefaultUrlFactory.h"

#include "url/DefaultUrl.h"

namespace Kx {
namespace Url {

std::shared_ptr<AbstractUrl> DefaultUrlFactory::CreateUrl() { return std::make_shared<DefaultUrl>(); }

}  // namespace Url
}  // namespace Kx
