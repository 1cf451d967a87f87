#pragma once
// A resource request that counts its completions and shows its bytes, and the
// pool filler of the network proxy tests.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Proxy/KxMapResourceData.h"

class IKxMapResourceProxy;

namespace Kx {
namespace Tools {
class TileServer;
}

namespace Test {

class NetworkTestRequest : public KxMapResourceData {
 public:
  static std::shared_ptr<NetworkTestRequest> Make(const std::string& url, const std::string& source = "default");

  using KxMapResourceData::KxMapResourceData;
  void SetRequestResult(eKxMapRequestResult result) override;

  int Completions() const { return m_completions; }
  bool HasBytes() const;
  std::string Bytes() const;

  // Counts the times a cache told it its answer was replaced.
  std::function<void()> ReplacedHook() const override;
  // Whether it was told within `milliseconds`.
  bool WaitReplaced(long milliseconds) const;

 private:
  struct Replacements {
    std::mutex mutex;
    std::condition_variable told;
    int count = 0;
  };
  std::atomic<int> m_completions{0};
  const std::shared_ptr<Replacements> m_replacements = std::make_shared<Replacements>();
};

// A resource holding a copy of `text`.
KxMapResource ResourceOf(const std::string& text);

// Fills the pool of `source` with four downloads that trickle for minutes,
// and returns once the server is sending all four: every thread of that pool
// is then busy until the downloads are cancelled. Through a caching proxy
// they use the cache `cacheName`; with none (the default) they are plain
// downloads, which ReleasePool ends.
std::vector<std::shared_ptr<NetworkTestRequest>> OccupyPool(IKxMapResourceProxy& proxy, Tools::TileServer& server,
                                                            const std::string& source,
                                                            const std::string& cacheName = std::string());
// Cancels the plain downloads: each is aborted, and never completed.
void ReleasePool(IKxMapResourceProxy& proxy, const std::vector<std::shared_ptr<NetworkTestRequest>>& downloads);

}  // namespace Test
}  // namespace Kx
