#pragma once
// The key of the hash that stands for secret values in the names of the
// entries of a folder's caches (Kx::Url::CacheName): random bytes in the
// file "cache-names.key" of the folder, beside the cache files and never in
// them, readable by the app's user alone. The first cache to open in the
// folder makes it, whole, and of two processes that make one at once both
// use the one that lands; a file of another length is made afresh. Without
// it the entries keep their names but are found no more, and age out.
#include <cstddef>
#include <optional>
#include <string>

class KxCacheNameKey {
 public:
  static constexpr const char* kFileName = "cache-names.key";
  static constexpr size_t kBytes = 32;

  // The key of `folder`, made when it has none; nothing, with why in
  // `fault`, when it can be neither read nor made.
  static std::optional<std::string> Of(const std::string& folder, std::string* fault);
};
