// A server's HTTP response (status line, header lines, body, as the bytes
// come off the socket), the whole way the engine takes it: a loopback
// server answers with the input, the network proxy's HTTP client reads it
// and turns the status into the request's outcome, the Cache-Control lines
// into its expiry and the Date line into when it was made, and the caching
// proxy stores the download over what the entry holds. Each
// input asks a name of its own that the cache does not hold (an expired
// row would be the answer at once, its refresh running behind it):
// whatever the answer, the request completes once, and a row holds bytes
// afterwards only when the request completed with exactly those bytes, or
// the mark of "there is none" when it was not found.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Cache/KxCacheNotFound.h"
#include "GenericProxy/Network/KxCachingNetworkResourceProxy.h"
#include "RenderEngine/Proxy/KxMapResourceData.h"
#include "foundation/Topic.h"
#include "tileserver/RawResponseServer.h"

namespace {

// A caller's request that shows what it was given.
class Request : public KxMapResourceData {
 public:
  using KxMapResourceData::KxMapResourceData;
  std::string Bytes() const {
    const KxMapResource resource = GetResource();
    return resource.data ? std::string(reinterpret_cast<const char*>(resource.data.get()) + resource.offset,
                                       resource.length)
                         : std::string();
  }
};

std::string Text(const KxMapResource& resource) {
  return resource.data ? std::string(reinterpret_cast<const char*>(resource.data.get()) + resource.offset,
                                     resource.length)
                       : std::string();
}

struct Network {
  Network() {
    Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Disabled);
    namespace fs = std::filesystem;
    const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
    const fs::path folder = base / ("velmara-httpresponse-" + std::to_string(getpid()));
    fs::create_directories(folder);
    cache = std::make_shared<KxCache>("responses.db", folder.string());
    VELMARA_FUZZ_CHECK(cache->IsOpen());
    proxy->AddCache(cache);
    VELMARA_FUZZ_CHECK(server.Port() != 0);
  }

  Kx::Tools::RawResponseServer server;
  std::shared_ptr<KxCache> cache;
  std::shared_ptr<KxCachingNetworkResourceProxy> proxy = KxCachingNetworkResourceProxy::Create(1);
  unsigned long long inputs = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Network& s_network = *new Network();
  s_network.server.SetResponse(std::vector<uint8_t>(data, data + size));
  const std::string url = s_network.server.Url("/vector/3/2/" + std::to_string(s_network.inputs++));

  auto request = std::make_shared<Request>(url);
  request->SetCacheName(s_network.cache->GetBaseName());
  request->SetRequestSource("vector");
  s_network.proxy->RequestResource(request, 1);
  const eKxMapRequestResult result = request->Wait(20000);
  VELMARA_FUZZ_CHECK(request->Ready());
  VELMARA_FUZZ_CHECK(result == eKxMapRequestResult_Complete || result == eKxMapRequestResult_Fail ||
                     result == eKxMapRequestResult_NotFound);

  const KxMapResource row = s_network.cache->Find(url).second;
  if (KxCacheNotFound::Is(row)) {
    // "There is none", kept as such.
    VELMARA_FUZZ_CHECK(result == eKxMapRequestResult_NotFound);
  } else if (!Text(row).empty()) {
    VELMARA_FUZZ_CHECK(result == eKxMapRequestResult_Complete && Text(row) == request->Bytes());
  }
  // The file stays small however many inputs run.
  s_network.cache->Remove(url);
  return 0;
}
