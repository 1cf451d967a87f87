// The data-source settings a host changes through the client support.
#include "main/jni/AndroidClientSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GenericProxy/Decoders/KxGenericLandmarkProxy.h"
#include "GenericProxy/Decoders/KxTrafficProtoBufProxy.h"
#include "GenericProxy/Decoders/KxVectorProtoBufProxy.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/Prefetch/KxPrefetch.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "support/LogCapture.h"
#include "url/MaskUrl.h"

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
  for (const char* url : {"", "landmarks.test/v2", "ftp://landmarks.test/v2", "http://", "https:landmarks.test",
                          "http://:8000/v2"}) {
    support.SetLandmarkDataBaseURL(url);
    EXPECT_EQ(taken, landmarks->GetLandmarkBaseURL()) << url;
    EXPECT_EQ(1u, log.Count(std::string("SetLandmarkDataBaseURL \"") + url + "\" refused: it ")) << url;
  }
}

// Vector and traffic addresses that the URL parser refuses are refused as
// the landmark ones are, the post parameter with them, and the sources keep
// what they had. One without a scheme is asked as before, as the transfers
// guess it, and an empty traffic address still turns traffic off.
TEST(AndroidClientSupportTest, VectorAndTrafficAddressesThatCannotBeReadAreRefused) {
  const auto factory = std::make_shared<KxGenericProxyFactoryTSI>(8, "", nullptr);
  AndroidClientSupport support(256, factory, nullptr);
  const KxMapTileId tile(Kx::math::QuadCoord(2u, 5u, 3u), 256);
  const auto vector = [&] { return factory->GetVectorProtoBufProxy()->BuildUrl(tile); };
  const auto traffic = [&] { return factory->GetTrafficProtoBufProxy()->BuildUrl(tile, std::nullopt); };
  support.SetVectorURLProperties("http://v.test/v?x=1", "key=K");
  support.SetTrafficURLProperties("http://t.test/t?", "key=K");
  EXPECT_EQ("http://v.test/v/3/2/2?x=1&key=K", vector());
  EXPECT_EQ("http://t.test/t?x=2&y=2&z=3&key=K", traffic());

  Kx::Test::LogCapture log;
  for (const std::string url : {"ftp://h/v", "http://:8000/v", "http://::1:8000/v", "http://127.0.0.1:8000 /v",
                                "http://h/v\n", "https://@", "https://:443", "HTTPS:/127.0.0.1:8000",
                                "https:127.0.0.1:8000", "http://h/v?key=SECRET#f"}) {
    SCOPED_TRACE(url);
    support.SetVectorURLProperties(url, "key=SECRET");
    support.SetTrafficURLProperties(url, "key=SECRET");
    EXPECT_EQ("http://v.test/v/3/2/2?x=1&key=K", vector());
    EXPECT_EQ("http://t.test/t?x=2&y=2&z=3&key=K", traffic());
    for (const char* setter : {"SetVectorURLProperties", "SetTrafficURLProperties"})
      EXPECT_EQ(1u, log.Count(std::string(setter) + " \"" + Kx::Url::MaskUrl(url) + "\" refused: it ")) << setter;
  }
  support.SetVectorURLProperties("", "");
  EXPECT_EQ(1u, log.Count("SetVectorURLProperties \"\" refused: it is empty"));
  for (const std::string& line : log.Texts()) EXPECT_EQ(std::string::npos, line.find("SECRET")) << line;

  support.SetVectorURLProperties("v2.test:8000/v", "");
  EXPECT_EQ("http://v2.test:8000/v/3/2/2", vector());
  support.SetTrafficURLProperties("", "");
  EXPECT_EQ("", traffic());
}

// A prefetch on a host thread holds the prefetcher alone, so the client
// support going, with its engine, must stop it: from then on the prefetcher
// names nothing, though something else still holds the factory.
TEST(AndroidClientSupportTest, DestroyingItStopsPrefetching) {
  const auto factory = std::make_shared<KxGenericProxyFactoryTSI>(8, "", nullptr);
  const std::shared_ptr<KxPrefetch> prefetch = factory->GetPrefetch();
  { AndroidClientSupport support(256, factory, nullptr); }
  Kx::Test::TopicLevelScope level("KxPrefetch", Kx::Foundation::LogLevel_Info);
  Kx::Test::LogCapture log;
  prefetch->PrefetchArea(256, Kx::math::LatLonHeight(47.0, 8.5, 0), 1.0, 12);
  EXPECT_EQ(1u, log.Count("PrefetchArea: the data sources are released; nothing prefetched"));
  EXPECT_EQ(0u, log.Count("prefetching tile: "));
}

}  // namespace
