// A server's HTTP response (status line, header lines, body, as the bytes
// come off the socket), the whole way the engine takes it: a loopback
// server answers with the input, the network proxy's HTTP client reads it
// and turns the status into the request's outcome and the Cache-Control
// lines into its expiry, and the caching proxy stores the download or keeps
// what it held. The name already had an expired row: whatever the answer,
// the request completes once, and the row afterwards holds either what it
// held before or exactly the bytes the request was given.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "GenericProxy/KxCache.h"
#include "GenericProxy/KxCachingNetworkResourceProxy.h"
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

KxMapResource Resource(const std::string& text) {
  KxMapResource resource;
  resource.data.reset(new unsigned char[text.size()]);
  std::memcpy(resource.data.get(), text.data(), text.size());
  resource.size = resource.length = uint32_t(text.size());
  return resource;
}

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
    url = server.Url("/vector/3/2/5");
  }

  Kx::Tools::RawResponseServer server;
  std::shared_ptr<KxCache> cache;
  std::shared_ptr<KxCachingNetworkResourceProxy> proxy = KxCachingNetworkResourceProxy::Create(1);
  std::string url;
};

const std::string kStored = "the tile stored before";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Network& s_network = *new Network();
  s_network.server.SetResponse(std::vector<uint8_t>(data, data + size));
  // An expired row, so the request goes to the network.
  s_network.cache->Remove(s_network.url);
  s_network.cache->Store(s_network.url, Resource(kStored), 1);

  auto request = std::make_shared<Request>(s_network.url);
  request->SetCacheName(s_network.cache->GetBaseName());
  request->SetRequestSource("vector");
  s_network.proxy->RequestResource(request, 1);
  const eKxMapRequestResult result = request->Wait(20000);
  VELMARA_FUZZ_CHECK(request->Ready());
  VELMARA_FUZZ_CHECK(result == eKxMapRequestResult_Complete || result == eKxMapRequestResult_Fail ||
                     result == eKxMapRequestResult_NotFound);

  const auto [status, row] = s_network.cache->Find(s_network.url);
  VELMARA_FUZZ_CHECK(status == eKxCacheDataStatus_Expired || status == eKxCacheDataStatus_InStore);
  const std::string stored = Text(row);
  if (stored != kStored) {
    // Replaced: by the download the request was given.
    VELMARA_FUZZ_CHECK(result == eKxMapRequestResult_Complete && stored == request->Bytes());
  }
  return 0;
}
