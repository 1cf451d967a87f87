// The data-source settings a host changes through the client support.
#include "main/jni/AndroidClientSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GenericProxy/KxGenericLandmarkProxy.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "support/LogCapture.h"

namespace {

// A landmark address is taken when it names http or https (in any case) and
// a host. Any other is refused with a line naming the setter, and the
// landmarks keep the address they had: none is guessed at.
TEST(AndroidClientSupportTest, ALandmarkAddressWithoutHttpOrHttpsIsRefused) {
  // No imagery key: nothing here goes to the network.
  const auto factory = std::make_shared<KxGenericProxyFactoryTSI>(8, "", nullptr);
  AndroidClientSupport support(256, factory, nullptr);
  const std::shared_ptr<KxGenericLandmarkProxy> landmarks = factory->GetGenericLandmarkProxy();
  const std::string taken = "HTTPS://landmarks.test/v2/";
  support.SetLandmarkDataBaseURL(taken);
  EXPECT_EQ(taken, landmarks->GetLandmarkBaseURL());

  Kx::Test::LogCapture log;
  for (const char* url : {"", "landmarks.test/v2", "ftp://landmarks.test/v2", "http://"}) {
    support.SetLandmarkDataBaseURL(url);
    EXPECT_EQ(taken, landmarks->GetLandmarkBaseURL()) << url;
    EXPECT_EQ(1u, log.Count(std::string("SetLandmarkDataBaseURL \"") + url + "\" refused: it ")) << url;
  }
}

}  // namespace
