#pragma once
// What a download cache keeps of named entries: the stores found at once,
// and how many of the names it holds with their bytes.
#include <string>
#include <vector>

#include "GenericProxy/Cache/KxCache.h"
#include "support/NamedBytes.h"

namespace Kx {
namespace Test {

// Stores each name with bytes of `sizes`: the names reported kept. Each
// must be found with its bytes right after its store; `missing` counts
// those that are not.
inline std::vector<std::string> StoreFound(KxCache& cache, const NamedBytes& sizes, const std::string& prefix,
                                           int count, int& missing) {
  std::vector<std::string> kept;
  for (int i = 0; i < count; ++i) {
    const std::string name = "http://tiles/" + prefix + "/" + std::to_string(i);
    if (!cache.Store(name, sizes.Of(name))) continue;
    kept.push_back(name);
    missing += !sizes.Holds(cache.Find(name).second, name);
  }
  return kept;
}

// Of `names`, how many the cache finds holding their bytes of `sizes`.
inline int HeldOf(KxCache& cache, const NamedBytes& sizes, const std::vector<std::string>& names) {
  int held = 0;
  for (const std::string& name : names) held += sizes.Holds(cache.Find(name).second, name);
  return held;
}

}  // namespace Test
}  // namespace Kx
