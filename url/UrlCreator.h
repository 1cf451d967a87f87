#pragma once
// The process-wide source of KxUrl transfer objects. A replacement factory
// must be installed before handles are made on other threads: the current
// factory is read without a lock.
#include <memory>

namespace Kx {
namespace Url {

class AbstractUrl;
class AbstractUrlFactory;

class UrlCreator {
 public:
  static std::shared_ptr<UrlCreator> GetInstance();

  // A new transfer from the current factory.
  std::shared_ptr<AbstractUrl> CreateUrl();
  // Makes `factory` the current one; an empty pointer is ignored.
  void SetUrlFactory(const std::shared_ptr<AbstractUrlFactory>& factory);
  std::shared_ptr<AbstractUrlFactory> GetDefaultUrlFactory() const { return m_defaultFactory; }

 private:
  UrlCreator();

  std::shared_ptr<AbstractUrlFactory> m_factory;
  std::shared_ptr<AbstractUrlFactory> m_defaultFactory;
};

}  // namespace Url
}  // namespace Kx
