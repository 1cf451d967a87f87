#include "url/UrlCreator.h"

#include "url/DefaultUrlFactory.h"

namespace Kx {
namespace Url {

UrlCreator::UrlCreator() : m_factory(std::make_shared<DefaultUrlFactory>()), m_defaultFactory(m_factory) {}

std::shared_ptr<UrlCreator> UrlCreator::GetInstance() {
  // Never destroyed: worker threads make transfers up to the process's end.
  static const std::shared_ptr<UrlCreator>* const instance = new std::shared_ptr<UrlCreator>(new UrlCreator());
  return *instance;
}

std::shared_ptr<AbstractUrl> UrlCreator::CreateUrl() { return m_factory->CreateUrl(); }

void UrlCreator::SetUrlFactory(const std::shared_ptr<AbstractUrlFactory>& factory) {
  if (factory) m_factory = factory;
}

}  // namespace Url
}  // namespace Kx
