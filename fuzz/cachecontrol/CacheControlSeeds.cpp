// Seeds: header blocks with the Cache-Control forms that servers send, among
// Date lines in the three forms of HTTP dates, which the reader passes over.
#include "FuzzSeeds.h"

namespace {

Kx::Fuzz::Seed Headers(const char* name, const std::string& lines) {
  return {name, std::vector<uint8_t>(lines.begin(), lines.end())};
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  const std::string status = "HTTP/1.1 200 OK\r\nContent-Type: application/x-protobuf\r\n";
  return {
      Headers("max-age", status + "Cache-Control: max-age=600\r\n\r\n"),
      Headers("public-max-age", status + "cache-control: public, max-age\r\n\r\n"),
      Headers("no-store", status + "Cache-Control: no-store, max-age=60\r\n\r\n"),
      Headers("quoted", status + "Cache-Control: private, max-age=\"90\", s-maxage=30\r\n\r\n"),
      Headers("two-lines", status + "Cache-Control: public\r\nCACHE-CONTROL: Max-Age=4294967295\r\n\r\n"),
      Headers("date", status + "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\nCache-Control: max-age=60\r\n\r\n"),
      Headers("date-rfc850", status + "date: Sunday, 06-Nov-94 08:49:37 GMT\r\n\r\n"),
      Headers("date-asctime", status + "Date: not a date\r\nDATE: Sun Nov  6 08:49:37 1994\r\n\r\n"),
  };
}

VELMARA_FUZZ_SEEDS(cachecontrol, MakeSeeds);

}  // namespace
