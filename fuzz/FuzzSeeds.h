#pragma once
// The generated part of a fuzz target's seed corpus: a few valid inputs made
// by the tests' fixtures. A target's *Seeds.cpp registers its maker with
// VELMARA_FUZZ_SEEDS; fuzz_seeds writes each seed as corpus/seed-<name>.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Kx {
namespace Fuzz {

using Seed = std::pair<std::string, std::vector<uint8_t>>;  // name, bytes
using SeedMaker = std::vector<Seed> (*)();

// Returns true, so that a registration can initialise a static.
bool RegisterSeeds(const char* target, SeedMaker maker);

// The bytes of a file, such as a tile of the synthetic town; empty when it
// cannot be read.
std::vector<uint8_t> FileBytes(const std::string& path);

}  // namespace Fuzz
}  // namespace Kx

#define VELMARA_FUZZ_SEEDS(target, maker) \
  static const bool s_fuzzSeedsRegistered = ::Kx::Fuzz::RegisterSeeds(#target, maker)
