#pragma once
#include <memory>

#include "RenderEngine/Proxy/IKxMapResourceProxy.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"

namespace Kx {
namespace Tools {

// A data-source factory with one resource proxy and no other sources.
class ResourceProxyFactory : public NullProxyFactory {
 public:
  explicit ResourceProxyFactory(std::shared_ptr<IKxMapResourceProxy> proxy) : m_proxy(std::move(proxy)) {}
  std::shared_ptr<IKxMapResourceProxy> GetResourceProxy() override { return m_proxy; }

 private:
  std::shared_ptr<IKxMapResourceProxy> m_proxy;
};

}  // namespace Tools
}  // namespace Kx
