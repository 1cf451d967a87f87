/*
 * Lets tiles share landmark sets by block id without keeping the sets alive, since the map holds
 * weak pointers. One mutex guards the map and the service address its sets belong to.
 */
#include "RenderEngine/Proxy/KxMapLandmarkManager.h"

std::weak_ptr<KxMapLandmarks> KxMapLandmarkManager::GetLandmarks(int64_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_landmarks.find(id);
  if (found == m_landmarks.end()) return {};
  if (found->second.expired()) {
    m_landmarks.erase(found);
    return {};
  }
  return found->second;
}

void KxMapLandmarkManager::AddLandmarks(int64_t id, const std::shared_ptr<KxMapLandmarks>& set,
                                        std::optional<uint64_t> address) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Drops a set requested under an earlier address; without an address the check is skipped.
  if (address && *address != m_address) return;
  // An entry already present for the id stays, so the first set registered wins.
  m_landmarks.emplace(id, set);
  if (m_landmarks.size() < kPruneAt) return;
  for (auto it = m_landmarks.begin(); it != m_landmarks.end();) {
    if (it->second.expired())
      it = m_landmarks.erase(it);
    else
      ++it;
  }
}

void KxMapLandmarkManager::UseAddress(uint64_t address) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (address == m_address) return;
  m_address = address;
  // Cleared under the same lock as the address change, so no lookup pairs the new address with old
  // sets.
  m_landmarks.clear();
}

uint64_t KxMapLandmarkManager::Address() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_address;
}

size_t KxMapLandmarkManager::Size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_landmarks.size();
}
