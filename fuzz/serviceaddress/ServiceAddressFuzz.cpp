// A service address or a URL as a host, a setting or a log line gives it:
// read as each setting reads an address, joined with a tile's path, refused,
// and masked for a line.
#include <cstdint>
#include <optional>
#include <string>

#include "FuzzCheck.h"
#include "url/ServiceUrl.h"

namespace {

using Kx::Url::ServiceUrl;

// Nothing that would break the line or the terminal.
bool OnOneLine(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const ServiceUrl::NoScheme noScheme :
       {ServiceUrl::NoScheme::kRefused, ServiceUrl::NoScheme::kGuessed, ServiceUrl::NoScheme::kHttps}) {
    for (const bool placeholders : {false, true}) {
      std::string fault;
      const std::optional<ServiceUrl> address = ServiceUrl::Read(text, {noScheme, placeholders}, &fault);
      if (address) {
        // An address the parser read gives every tile its URL.
        VELMARA_FUZZ_CHECK(!address->Join("/3/2/2", "key=K").empty());
        continue;
      }
      VELMARA_FUZZ_CHECK(!fault.empty());
      // The refusal shows the address as given without any user-info: every
      // "@" goes with what could be a password before it.
      const std::string line = ServiceUrl::Refusal("setting", text, fault);
      VELMARA_FUZZ_CHECK(OnOneLine(line));
      VELMARA_FUZZ_CHECK(line.find('@') == std::string::npos);
    }
  }
  VELMARA_FUZZ_CHECK(OnOneLine(ServiceUrl::Mask(text)));
  return 0;
}
