// Response header lines, as a server sends them, through the network
// proxy's reader of the expiry.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "GenericProxy/Network/KxCacheControl.h"
#include "GenericProxy/Network/KxNetworkResourceProxy.h"
#include "foundation/Log.h"

KX_LOG_INIT();

namespace {

KxNetworkResourceProxy& Proxy() {
  static const std::shared_ptr<KxNetworkResourceProxy> proxy = [] {
    // Bad values log an error each time.
    Kx::Foundation::Topic("KxNetworkResourceProxy").SetLevel(Kx::Foundation::LogLevel_Disabled);
    return KxNetworkResourceProxy::Create(1);
  }();
  return *proxy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One header line per line of input, line end kept, as the client hands them over.
  std::vector<std::string> lines;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }

  const long before = static_cast<long>(std::time(nullptr));
  const KxCacheControl control = KxCacheControl::Read(lines);
  const std::optional<long> expiry = Proxy().FindExpirationDate(lines);
  const long after = static_cast<long>(std::time(nullptr));

  const bool gives = control.kind == KxCacheControl::MaxAge || control.kind == KxCacheControl::Now ||
                     control.kind == KxCacheControl::Default;
  VELMARA_FUZZ_CHECK(expiry.has_value() == gives);
  // Never a wrapped number: from now to 2^32-1 seconds ahead.
  VELMARA_FUZZ_CHECK(!expiry || (*expiry >= before && *expiry <= after + 4294967295L));
  VELMARA_FUZZ_CHECK(control.kind != KxCacheControl::BadMaxAge || text.find(control.badValue) != std::string::npos);
  return 0;
}
