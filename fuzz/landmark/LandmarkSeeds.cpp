// Seeds: the town's building blocks and a block of every kind of building
// and footprint written by the message writer (the first byte 0, then the
// block's 16-bit length, the block and a small PNG for its textures), and
// model-data messages with and without an image (the first byte 1).
#include <algorithm>
#include <fstream>
#include <iterator>

#include "FuzzSeeds.h"
#include "support/MapMessageWriter.h"
#include "support/ModelDataBlob.h"
#include "support/TownFolder.h"
#include "support/TownLandmarks.h"
#include "support/TownManifest.h"

namespace {

namespace W = Kx::Test::MapMessageWriter;

std::vector<uint8_t> Tagged(uint8_t tag, const std::string& bytes) {
  std::vector<uint8_t> seed(bytes.size() + 1, tag);
  std::copy(bytes.begin(), bytes.end(), seed.begin() + 1);
  return seed;
}

std::vector<uint8_t> BlockAndImage(const std::string& block) {
  std::vector<uint8_t> seed{0, uint8_t(block.size() & 0xFF), uint8_t(block.size() >> 8)};
  seed.insert(seed.end(), block.begin(), block.end());
  const std::vector<uint8_t> image = Kx::Test::SmallPng();
  seed.insert(seed.end(), image.begin(), image.end());
  return seed;
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  KxBuildingModelProto::BuildingBlock block;
  *block.add_models() = W::MakeTexturedModel({43.5, -31.25}, {0, 0, 0, 10, 0, 0, 0, 10, 5}, {0, 1, 2},
                                             {0, 0, 1, 0, 1, 1}, "/tex/a b.png");
  *block.add_models() =
      W::MakeColouredModel({43.5, -31.25}, {0, 0, 0, 10, 0, 0, 0, 10, 5}, {2, 1, 0}, {1, 2, 3, 4, 5, 6});
  *block.add_footprints() = W::MakeFootprint({43.5, -31.24}, 9.0, {5, 0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 3, 2, 2, 2, 8, 8, 8},
                                             std::vector<uint32_t>(16, 7));
  std::vector<Kx::Fuzz::Seed> seeds = {{"block", BlockAndImage(W::Serialize(block))}};
  // An index whose 3v wraps in 32 bits, beside a good building.
  block.mutable_models(1)->set_vertexindex(1, 0xFFFFFFFFu);
  seeds.push_back({"block-wrapping-index", BlockAndImage(W::Serialize(block))});

  Kx::Test::ModelDataSpec model;
  model.vertices = 6;
  seeds.push_back({"model", Tagged(1, Kx::Test::ModelDataBlob(model))});
  model.image = Kx::Test::SmallPng();
  seeds.push_back({"model-image", Tagged(1, Kx::Test::ModelDataBlob(model))});

  Kx::Tools::TownManifest town;
  if (Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town)) {
    for (const Kx::Tools::TownLandmarkBlock& b : Kx::Tools::TownLandmarkBlocks(town)) {
      if (b.state != Kx::Tools::TownLandmarkBlock::eState_Ok) continue;
      std::ifstream in(Kx::Tools::TownFolder() + "/" + Kx::Tools::kTownLandmarkFolder + "/" + b.Path(),
                       std::ios::binary);
      seeds.push_back({"town-block", BlockAndImage(std::string(std::istreambuf_iterator<char>(in), {}))});
      break;
    }
  }
  return seeds;
}

}  // namespace

VELMARA_FUZZ_SEEDS(landmark, MakeSeeds);
