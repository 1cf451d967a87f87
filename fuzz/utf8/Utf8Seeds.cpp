// Seeds: engine texts of every sequence length, and a few broken ones.
#include <string>

#include "FuzzSeeds.h"

namespace {

Kx::Fuzz::Seed Text(const char* name, const std::string& text) {
  return {name, std::vector<uint8_t>(text.begin(), text.end())};
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  return {
      Text("ascii", "A7 closed between junctions 12 and 13"),
      Text("mixed-lengths", "Stau \xF0\x9F\x9A\x97 Stra\xC3\x9F" "e \xE6\x9D\xB1\xE4\xBA\xAC"),
      Text("broken", "\xFF\xFE \xC0\x80 \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82"),
  };
}

}  // namespace

VELMARA_FUZZ_SEEDS(utf8, MakeSeeds);
