#pragma once
// The network source of four threads beside the loopback tile server, and
// a fetch that waits for its answer.
#include <memory>
#include <string>

#include "GenericProxy/Network/KxNetworkResourceProxy.h"
#include "support/NetworkTestRequest.h"
#include "support/TileServerFixture.h"

constexpr long kWaitMs = 10000;

class KxNetworkResourceProxyTest : public Kx::Test::TileServerTest {
 protected:
  std::shared_ptr<KxNetworkResourceProxy> m_proxy = KxNetworkResourceProxy::Create(4);

  std::shared_ptr<Kx::Test::NetworkTestRequest> Fetch(const std::string& url) {
    auto request = Kx::Test::NetworkTestRequest::Make(url);
    m_proxy->RequestResource(request, 10);
    request->Wait(kWaitMs);
    return request;
  }
};
