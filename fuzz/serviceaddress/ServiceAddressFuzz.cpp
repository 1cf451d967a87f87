// A service address or a URL as a host, a setting or a log line gives it:
// read as each setting reads an address, joined with a tile's path, refused,
// masked for a line and named for a cache. Then the bytes are cut into the
// parts of an address whose password and credential parameter hold a
// marker, which nothing shown may hold; a cache's name does not change once
// the address is given.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "GenericProxy/Network/KxServiceAddress.h"
#include "foundation/PlatformLog.h"
#include "url/CacheName.h"
#include "url/ServiceUrl.h"

namespace {

using Kx::Url::ServiceUrl;

const char kMarker[] = "Zq7MARK7qZ";

// The names a cache gives its entries.
const Kx::Url::CacheName kCacheNames(std::string(32, 'k'));

// Nothing that would break the line or the terminal.
bool OnOneLine(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

bool Hides(const std::string& shown) { return shown.find(kMarker) == std::string::npos; }

// The parts of `text` between "|" bytes, at most `count`, the last taking
// the rest; missing ones empty.
std::vector<std::string> Parts(const std::string& text, size_t count) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (parts.size() + 1 < count) {
    const size_t bar = text.find('|', from);
    if (bar == std::string::npos) break;
    parts.push_back(text.substr(from, bar - from));
    from = bar + 1;
  }
  parts.push_back(from <= text.size() ? text.substr(from) : std::string());
  parts.resize(count);
  return parts;
}

// `text` without the bytes `drop`.
std::string Without(const std::string& text, const char* drop) {
  std::string kept;
  for (const char c : text)
    if (!std::strchr(drop, c)) kept += c;
  return kept;
}

// Without the bytes that end a parameter's value: a marker after them is
// another parameter's, or a fragment's.
std::string InValue(const std::string& text) { return Without(text, "&;#@"); }

// The lines logged while it lives.
class Lines {
 public:
  Lines() {
    m_previous = Kx::Foundation::PlatformLog::SetSink(
        [this](int, const std::string&, const std::string& text) { m_texts.push_back(text); });
  }
  ~Lines() { Kx::Foundation::PlatformLog::SetSink(m_previous); }
  const std::vector<std::string>& Texts() const { return m_texts; }

 private:
  std::vector<std::string> m_texts;
  Kx::Foundation::PlatformLog::Sink m_previous;
};

// Every way the engine reads and shows `text`.
void ReadAndShow(const std::string& text) {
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
      VELMARA_FUZZ_CHECK(line.substr(0, line.find("\" refused: it ")).find('@') == std::string::npos);
    }
  }
  VELMARA_FUZZ_CHECK(OnOneLine(ServiceUrl::Mask(text)));
  VELMARA_FUZZ_CHECK(OnOneLine(kCacheNames.Of(text)));
}

// An address made of the parts, with the marker in its password and in the
// value of a credential parameter, set as a host sets one: neither a line,
// a refusal, a masked URL nor a cache's name shows it.
void MarkedAddress(const std::string& text) {
  const std::vector<std::string> part = Parts(text, 8);
  const unsigned char choice = part[0].empty() ? 0 : static_cast<unsigned char>(part[0][0]);
  // As hosts write a scheme, or leave it out.
  static const char* const kSchemes[] = {"http://", "HTTPS://", "https:", "http:/", ""};
  // The last two are secret only as the parameters of a host's address.
  static const char* const kNames[] = {"access_token", "api-key", "Key", "sig", "pwd", "app_code"};
  const std::string name = kNames[choice % 6];
  // One parameter before the marked one: every name an address read holds
  // stays secret to the process's end, and so stays in its memory.
  const std::string address = kSchemes[choice / 6 % 5] + part[1] + part[2] + ":" + part[3] + kMarker + part[4] +
                              "@" + Without(part[5], "&;") + "?" + Without(part[6], "&;") + "&" + name + "=" +
                              InValue(part[7]) + kMarker + InValue(part[0]);
  // The fuzzer learns the marker: elsewhere it is no secret's.
  size_t markers = 0;
  for (size_t at = address.find(kMarker); at != std::string::npos; at = address.find(kMarker, at + 1)) ++markers;
  if (markers != 2) return;

  // A cache's name is the same before and after the process is given the
  // address: every process that shares the folder finds the tile under it.
  std::string fault;
  const std::optional<ServiceUrl> read = ServiceUrl::Read(address, {ServiceUrl::NoScheme::kGuessed, false}, &fault);
  const std::string nameBefore = read ? kCacheNames.Of(read->Join("/3/2/2", "x=1")) : std::string();

  Lines lines;
  KxServiceAddress service("vector service URL", "vector");
  service.Set(address, "");
  if (read) {
    const std::optional<std::string> url = service.Url("/3/2/2", "x=1");
    VELMARA_FUZZ_CHECK(url);
    VELMARA_FUZZ_CHECK(Hides(ServiceUrl::Mask(*url)));
    VELMARA_FUZZ_CHECK(kCacheNames.Of(*url) == nameBefore);
    VELMARA_FUZZ_CHECK(Hides(kCacheNames.Of(*url)));
  } else {
    VELMARA_FUZZ_CHECK(Hides(ServiceUrl::Refusal("setting", address, fault)));
  }
  // Taken, it is shown masked as any URL is; refused, only in its refusal.
  if (fault.empty()) {
    VELMARA_FUZZ_CHECK(Hides(ServiceUrl::Mask(address)));
    VELMARA_FUZZ_CHECK(Hides(ServiceUrl::Mask(address + "/3/2/2")));
  }
  // The same address with the parameter given beside it.
  service.Set(address.substr(0, address.rfind('&' + name + '=')), name + "=" + kMarker);
  if (const std::optional<std::string> url = service.Url("/3/2/2")) {
    VELMARA_FUZZ_CHECK(Hides(ServiceUrl::Mask(*url)));
    VELMARA_FUZZ_CHECK(Hides(kCacheNames.Of(*url)));
  }
  for (const std::string& line : lines.Texts()) VELMARA_FUZZ_CHECK(Hides(line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ReadAndShow(text);
  MarkedAddress(text);
  return 0;
}
