#pragma once
#include "url/AbstractUrlFactory.h"

namespace Kx {
namespace Url {

// Makes libcurl transfers (DefaultUrl).
class DefaultUrlFactory : public AbstractUrlFactory {
 public:
  std::shared_ptr<AbstractUrl> CreateUrl() override;
};

}  // namespace Url
}  // namespace Kx
