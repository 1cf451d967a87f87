// Seeds: texts of one to four bytes a character, the host's modified forms
// and a few broken sequences.
#include <string>

#include "FuzzSeeds.h"

namespace {

Kx::Fuzz::Seed Text(const char* name, const std::string& bytes) {
  return {name, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  return {
      Text("ascii", "Main Street 12"),
      Text("latin", "Stra\xC3\x9F" "e caf\xC3\xA9"),
      Text("euro-emoji", "\xE2\x82\xAC 5 \xF0\x9F\x98\x80"),
      Text("modified-nul-surrogates", std::string("a\xC0\x80" "b\xED\xA0\xBD\xED\xB8\x80")),
      Text("broken", "\x80\x41\xFF\xC3\x41\xE2\x82"),
  };
}

}  // namespace

VELMARA_FUZZ_SEEDS(unicode, MakeSeeds);
