/*
 * Checks one proxy that takes both plain names and URLs. A plain name goes through the translator
 * to a file under the fixture's folder, while a URL is turned down by the synchronous call.
 * Prefetch is judged by PrefetchSupported and by what is logged, so its log capture starts before
 * the calls.
 */
#include "GenericProxy/Network/KxGenericResourceProxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GenericProxy/Cache/KxCache.h"
#include "support/LogCapture.h"
#include "support/NetworkTestRequest.h"
#include "support/TempDir.h"

using Kx::Test::LogCapture;
using Kx::Test::NetworkTestRequest;
using Kx::Test::TempDir;
using Kx::Test::TopicLevelScope;

namespace {

constexpr long kWaitMs = 10000;

class KxGenericResourceProxyTest : public ::testing::Test {
 protected:
  TempDir m_root;
  TempDir m_caches;
  // Declared after the folders and so destroyed before them: the translator reaches m_root through
  // `this`.
  std::shared_ptr<KxGenericResourceProxy> m_proxy = KxGenericResourceProxy::Create(
      [this](const std::string& name) { return m_root.Path() + "/" + name; }, 2);
};

TEST_F(KxGenericResourceProxyTest, FilesAreReadAndUrlsAreNeverFetchedSynchronously) {
  m_root.WriteFile("config/view.json", "{}");
  auto file = NetworkTestRequest::Make("config/view.json");
  EXPECT_TRUE(m_proxy->RequestResourceSynchronously(file));
  EXPECT_EQ(file->Bytes(), "{}");

  auto queued = NetworkTestRequest::Make("config/view.json");
  m_proxy->RequestResource(queued, 1);
  EXPECT_EQ(queued->Wait(kWaitMs), eKxMapRequestResult_Complete);

  // "://" anywhere makes a URL, a file URL included.
  for (const char* url : {"http://127.0.0.1:1/tile", "file:///etc/hostname", "config/x://y"}) {
    SCOPED_TRACE(url);
    auto request = NetworkTestRequest::Make(url);
    EXPECT_FALSE(m_proxy->RequestResourceSynchronously(request));
    // Unlike KxFileResourceProxy, which completes a URL with NotFound, this proxy returns false
    // and leaves the request uncompleted.
    EXPECT_FALSE(request->Ready());
    EXPECT_EQ(request->Completions(), 0);
  }
  EXPECT_FALSE(m_proxy->RequestResourceSynchronously(nullptr));
}

TEST_F(KxGenericResourceProxyTest, PrefetchNeedsARegisteredCacheAndAUrl) {
  TopicLevelScope info("KxGenericResourceProxy", Kx::Foundation::LogLevel_Info);
  LogCapture log;
  m_proxy->RequestResourcePrefetch("http://127.0.0.1:1/tile", "cache.db", 1);
  // A different cache name, yet the count below stays at 1: the message is limited per proxy, not
  // per cache.
  m_proxy->RequestResourcePrefetch("http://127.0.0.1:1/tile", "other.db", 1);
  EXPECT_EQ(log.Count("RequestResourcePrefetch: no prefetch support"), 1u) << "logged once per proxy";

  m_proxy->AddCache(std::make_shared<KxCache>("cache.db", m_caches.Path()));
  EXPECT_TRUE(m_proxy->PrefetchSupported("cache.db"));
  EXPECT_FALSE(m_proxy->PrefetchSupported("other.db"));
  // "cache.db" is registered by now, so the name is what gets this call refused.
  m_proxy->RequestResourcePrefetch("config/view.json", "cache.db", 1);
  EXPECT_TRUE(log.Contains("RequestResourcePrefetch(\"config/view.json\"): not a URL"));
}

}  // namespace
