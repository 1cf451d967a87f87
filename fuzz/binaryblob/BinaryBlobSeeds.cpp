// Seeds: breadcrumb blobs as GetBinary writes them, and a few a host could
// send wrongly.
#include <vector>

#include "FuzzSeeds.h"
#include "RenderEngine/Engine/KxMapEngine.h"

namespace {

using Blob = std::vector<unsigned char>;

Blob Header(int type) {
  Blob blob;
  KxMapEngine::PrepareBinaryHeader(static_cast<IKxMapEngine::eParameterBinary>(type), blob);
  return blob;
}

// Header, then n positions of a trail near the grid's centre.
Blob Trail(int n) {
  Blob blob = Header(0);
  for (int i = 0; i < n; ++i) {
    const double position[3] = {16777216.0 + 40 * i, 11184810.0 - 25 * i, 3.5 * i};
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(position);
    blob.insert(blob.end(), bytes, bytes + sizeof(position));
  }
  return blob;
}

Kx::Fuzz::Seed Seed(const char* name, const Blob& blob) { return {name, std::vector<uint8_t>(blob.begin(), blob.end())}; }

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  Blob partial = Trail(2);
  partial.resize(partial.size() + 5, 0xEE);
  Blob version2 = Trail(1);
  version2[4] = 2;
  return {
      Seed("header-only", Header(0)),
      Seed("trail-3", Trail(3)),
      Seed("partial-record", partial),
      Seed("version-2", version2),
      Seed("type-1", Header(1)),
  };
}

}  // namespace

VELMARA_FUZZ_SEEDS(binaryblob, MakeSeeds);
