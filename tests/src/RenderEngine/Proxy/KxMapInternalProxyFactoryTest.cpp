/*
 * Checks a wrapper factory that forwards each proxy getter to whichever host factory is currently
 * set, and answers null while none is set. A marked host factory returns pointers that can be told
 * apart by address, so one helper can walk the getters and match each answer to its number. One
 * test swaps the host in and out on a single thread, another repeats the swap while reader threads
 * call a getter. The last tests cover the URL check and the short overloads that fill in the
 * default cache name.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RenderEngine/Proxy/IKxMapResourceData.h"
#include "RenderEngine/Proxy/IKxMapRouteProxy.h"
#include "RenderEngine/Proxy/KxMapInternalProxyFactory.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "support/FileResourceProxy.h"

namespace {

// A factory whose getters each return one distinct proxy object (cast from a
// resource proxy where the getters need no real object of their kind).
class MarkedFactory : public IKxMapProxyFactory {
 public:
  // A real, owned object, unlike the marked ones, so the threaded test can copy and release it
  // while the host is swapped.
  std::shared_ptr<IKxMapResourceProxy> resource = std::make_shared<Kx::Tools::FileResourceProxy>("/");
  std::shared_ptr<IKxMapResourceProxy> GetResourceProxy() override { return resource; }
  std::shared_ptr<IKxMapRouteProxy> GetRouteProxy() override { return Mark<IKxMapRouteProxy>(1); }
  std::shared_ptr<IKxMapTrafficProxy> GetTrafficProxy() override { return Mark<IKxMapTrafficProxy>(2); }
  std::shared_ptr<IKxMapAnnotationProxy> GetAnnotationProxy() override { return Mark<IKxMapAnnotationProxy>(3); }
  std::shared_ptr<IKxMapLandmarkProxy> GetLandmarkProxy() override { return Mark<IKxMapLandmarkProxy>(4); }
  std::shared_ptr<IKxMapRasterTileProxy> GetRasterTileProxy() override { return Mark<IKxMapRasterTileProxy>(5); }
  std::shared_ptr<IKxMapGlyphProxy> GetGlyphProxy() override { return Mark<IKxMapGlyphProxy>(6); }
  std::shared_ptr<IKxMapVectorDataProxy> GetVectorDataProxy() override { return Mark<IKxMapVectorDataProxy>(7); }

  // An aliasing pointer that owns nothing but compares by its address.
  template <typename T>
  static std::shared_ptr<T> Mark(uintptr_t n) {
    // Ownership comes from the empty pointer, so there is no control block and nothing is deleted.
    // The address is n times 16, 48 for n = 3, and no object lives there: compare it, never
    // dereference it.
    return std::shared_ptr<T>(std::shared_ptr<void>(), reinterpret_cast<T*>(n * 16));
  }
};

// Passes each raw pointer with its getter's number, 0 for the resource proxy and otherwise the
// number given to Mark. The shared pointer is a temporary, so expect must not keep the address.
template <typename F>
void ExpectAllGetters(IKxMapProxyFactory& factory, F expect) {
  expect(factory.GetResourceProxy().get(), 0);
  expect(factory.GetRouteProxy().get(), 1);
  expect(factory.GetTrafficProxy().get(), 2);
  expect(factory.GetAnnotationProxy().get(), 3);
  expect(factory.GetLandmarkProxy().get(), 4);
  expect(factory.GetRasterTileProxy().get(), 5);
  expect(factory.GetGlyphProxy().get(), 6);
  expect(factory.GetVectorDataProxy().get(), 7);
}

TEST(KxMapInternalProxyFactory, ForwardsToTheCurrentFactoryOrToNone) {
  auto host = std::make_shared<MarkedFactory>();
  KxMapInternalProxyFactory wrapper(nullptr);
  ExpectAllGetters(wrapper, [](const void* proxy, int) { EXPECT_EQ(proxy, nullptr); });

  wrapper.Set(host);
  ExpectAllGetters(wrapper, [&](const void* proxy, int n) {
    // For n = 2 the expected address is 32; a getter wired to the wrong neighbour would show
    // another multiple of 16.
    const void* expected = n == 0 ? static_cast<const void*>(host->resource.get())
                                  : reinterpret_cast<const void*>(static_cast<uintptr_t>(n * 16));
    EXPECT_EQ(proxy, expected) << n;
  });

  // The wrapper has already forwarded by now, so a proxy it had cached would show up here.
  wrapper.Set(nullptr);
  ExpectAllGetters(wrapper, [](const void* proxy, int) { EXPECT_EQ(proxy, nullptr); });

  KxMapInternalProxyFactory fromHost(host);
  EXPECT_EQ(fromHost.GetResourceProxy(), host->resource);
  NullProxyFactory none;
  ExpectAllGetters(none, [](const void* proxy, int) { EXPECT_EQ(proxy, nullptr); });
}

// Set from one thread while others forward: each getter sees the old or the
// new factory, never a torn one.
TEST(KxMapInternalProxyFactory, SetDoesNotRaceTheGetters) {
  auto host = std::make_shared<MarkedFactory>();
  KxMapInternalProxyFactory wrapper(host);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        auto proxy = wrapper.GetResourceProxy();
        // Null is a legal answer, because half of the Set calls clear the host.
        if (proxy && proxy != host->resource) ++wrong;
      }
    });
  }
  for (int i = 0; i < 20000; ++i) wrapper.Set(i % 2 ? std::shared_ptr<IKxMapProxyFactory>() : host);
  // The readers loop until this is set, so it must come before the joins or they would never
  // return.
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(wrong, 0);
}

TEST(IKxMapResourceProxy, IsURL) {
  EXPECT_TRUE(IKxMapResourceProxy::IsURL("http://host/tile"));
  // The separator alone is enough; neither a scheme before it nor a host after it is required.
  EXPECT_TRUE(IKxMapResourceProxy::IsURL("://"));
  EXPECT_TRUE(IKxMapResourceProxy::IsURL("a://"));
  EXPECT_FALSE(IKxMapResourceProxy::IsURL("textures/road.png"));
  EXPECT_FALSE(IKxMapResourceProxy::IsURL(""));
  EXPECT_FALSE(IKxMapResourceProxy::IsURL("a:/b"));
}

TEST(IKxMapResourceProxy, ConvenienceFormsUseTheDefaultCache) {
  struct Recorder : Kx::Tools::FileResourceProxy {
    Recorder() : FileResourceProxy("/") {}
    bool PrefetchSupported(const std::string& cache) const override {
      asked = cache;
      return true;
    }
    void RequestResourcePrefetch(const std::string& url, const std::string& cache, unsigned priority) override {
      asked = url + "|" + cache + "|" + std::to_string(priority);
    }
    // Mutable because the const PrefetchSupported records into it.
    mutable std::string asked;
  } proxy;
  // Called through the base type because the overrides in Recorder hide the base overloads of the
  // same name.
  EXPECT_TRUE(static_cast<const IKxMapResourceProxy&>(proxy).PrefetchSupported());
  EXPECT_EQ(proxy.asked, "cache.db");
  static_cast<IKxMapResourceProxy&>(proxy).RequestResourcePrefetch("http://u", 10);
  EXPECT_EQ(proxy.asked, "http://u|cache.db|10");
}

}  // namespace
