#pragma once
// The engine-wide register of landmark sets by landmark block id, shared by
// every landmark request, so that a block is built once while any tile shows
// it. Entries are weak: a set dies with its last holder, and its entry is
// erased by a later look-up of its id or by pruning once the register is
// large.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class KxMapLandmarks;

class KxMapLandmarkManager {
 public:
  KxMapLandmarkManager() = default;
  KxMapLandmarkManager(const KxMapLandmarkManager&) = delete;
  KxMapLandmarkManager& operator=(const KxMapLandmarkManager&) = delete;

  // The live set of the id, or empty (a dead set's entry is erased).
  std::weak_ptr<KxMapLandmarks> GetLandmarks(int64_t id);
  // Registers the set unless the id is already held; from 500 entries on,
  // every entry whose set has died is erased. A set of a request made for
  // another address (`address`, as Address() read when it was made) is not
  // registered: its blocks are of a service no longer asked.
  void AddLandmarks(int64_t id, const std::shared_ptr<KxMapLandmarks>& set,
                    std::optional<uint64_t> address = std::nullopt);
  // The landmark service's address version (IKxMapLandmarkProxy::
  // AddressVersion) the sets are of. Another one empties the register:
  // block ids do not name their service, and a tile asked for at the new
  // address must not find the old one's buildings.
  void UseAddress(uint64_t address);
  uint64_t Address() const;
  // The entries held, dead ones included.
  size_t Size() const;

 private:
  static constexpr size_t kPruneAt = 500;

  std::map<int64_t, std::weak_ptr<KxMapLandmarks>> m_landmarks;
  uint64_t m_address = 0;
  mutable std::mutex m_mutex;
};
