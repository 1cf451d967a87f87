#pragma once
#include <memory>

namespace Kx {
namespace Url {

class AbstractUrl;

// Makes the transfer objects of KxUrl handles; UrlCreator holds the current one.
class AbstractUrlFactory {
 public:
  virtual ~AbstractUrlFactory() = default;
  virtual std::shared_ptr<AbstractUrl> CreateUrl() = 0;
};

}  // namespace Url
}  // namespace Kx
