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

class KxMapLandmarks;

class KxMapLandmarkManager {
 public:
  KxMapLandmarkManager() = default;
  KxMapLandmarkManager(const KxMapLandmarkManager&) = delete;
  KxMapLandmarkManager& operator=(const KxMapLandmarkManager&) = delete;

  // The live set of the id, or empty (a dead set's entry is erased).
  std::weak_ptr<KxMapLandmarks> GetLandmarks(int64_t id);
  // Registers the set unless the id is already held; from 500 entries on,
  // every entry whose set has died is erased.
  void AddLandmarks(int64_t id, const std::shared_ptr<KxMapLandmarks>& set);
  // The entries held, dead ones included.
  size_t Size() const;

 private:
  static constexpr size_t kPruneAt = 500;

  std::map<int64_t, std::weak_ptr<KxMapLandmarks>> m_landmarks;
  mutable std::mutex m_mutex;
};
