// Seeds: addresses as people type them, slips and passwords included, and a
// line of the HTTP library's that quotes one.
#include <string>

#include "FuzzSeeds.h"

namespace {

Kx::Fuzz::Seed Text(const char* name, const std::string& text) {
  return {name, std::vector<uint8_t>(text.begin(), text.end())};
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  return {
      Text("tiles", "https://tiles.example.test:8443/v?access_token=T&x=1"),
      Text("user-info", "http://user:pw@127.0.0.1:9/tiles?api-key=K"),
      Text("no-slashes", "https:user:pw@127.0.0.1:9/tiles"),
      Text("slash-in-password", "http://pu:sec/Pw9@127.0.0.1:1"),
      Text("template", "http://{subdomain}.h/a{quadkey}.jpeg?g=1&token=S#f"),
      Text("libcurl-line", "proxy http://127.0.0.1:1: Unsupported proxy syntax in 'http://pu:s?c@h:1'"),
  };
}

}  // namespace

VELMARA_FUZZ_SEEDS(serviceaddress, MakeSeeds);
