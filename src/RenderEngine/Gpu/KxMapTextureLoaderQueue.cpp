/*
 * Carries texture work from any thread to the rendering thread through two deques under one mutex,
 * one of uploads and one of releases. The enqueue calls append or withdraw entries; Pump takes all
 * releases and a bounded share from the front of the uploads, and works on them once the lock is
 * gone. WaitsToLoad and JoinOwner look only at uploads still queued, so they no longer see an
 * entry that a Pump has taken, even before its Load has run.
 */
#include "RenderEngine/Gpu/KxMapTextureLoaderQueue.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Gpu/KxMapTextureGraveyard.h"

KxMapTextureLoaderQueue::KxMapTextureLoaderQueue(uint32_t budget)
    : m_budget(budget), m_graveyard(std::make_shared<KxMapTextureGraveyard>()) {}

void KxMapTextureLoaderQueue::EnqueueLoad(const std::shared_ptr<KxMapTexture>& texture,
                                          const std::shared_ptr<KxBitmap>& bitmap, bool clearable,
                                          const KxMapTileOwner& owner) {
  if (!texture) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_loads.push_back(Entry{texture, bitmap, clearable, owner});
}

void KxMapTextureLoaderQueue::EnqueueUnload(const std::shared_ptr<KxMapTexture>& texture) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto waiting = std::find_if(m_loads.begin(), m_loads.end(),
                              [&](const Entry& entry) { return entry.texture == texture; });
  // Withdrawing the upload is enough here. An upload that a running Pump has already taken is not
  // found, so its texture goes to the release list for a later Pump.
  if (waiting != m_loads.end()) {
    m_loads.erase(waiting);
    return;
  }
  // The entry is just a reference that keeps the texture alive until Pump drops it; a texture
  // still held elsewhere lives on after that.
  m_unloads.push_back(Entry{texture, nullptr, false, {}});
}

void KxMapTextureLoaderQueue::Pump() {
  // The frame's share is taken out under the lock and uploaded outside it: a
  // worker that queues a bitmap never waits for the driver, and the driver's
  // own locks are never taken inside this one.
  std::deque<Entry> unloads;
  std::vector<Entry> batch;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    unloads.swap(m_unloads);
    // With a budget of 4 and 10 uploads waiting, 4 are taken and 6 stay; with 3 waiting, all 3 go.
    const size_t count = std::min<size_t>(m_budget, m_loads.size());
    batch.assign(std::make_move_iterator(m_loads.begin()), std::make_move_iterator(m_loads.begin() + count));
    m_loads.erase(m_loads.begin(), m_loads.begin() + count);
  }
  // Textures held by nobody else are destroyed here, on the rendering thread and outside the lock.
  // This comes before Prune so that what they leave in the graveyard can go in the same call.
  unloads.clear();
  m_graveyard->Prune();
  for (const Entry& entry : batch) entry.texture->Load(entry.bitmap);
}

void KxMapTextureLoaderQueue::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Queued releases are untouched, since dropping them here could destroy textures on the calling
  // thread.
  m_loads.erase(std::remove_if(m_loads.begin(), m_loads.end(), [](const Entry& entry) { return entry.clearable; }),
                m_loads.end());
}

size_t KxMapTextureLoaderQueue::PendingLoads() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_loads.size();
}

bool KxMapTextureLoaderQueue::WaitsToLoad(const KxMapTileOwner::Needed& needed) const {
  std::vector<KxMapTileOwner> owners;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copies of a joinable owner share its list, so a tile that joins after the lock is released
    // still counts in the test below.
    for (const Entry& entry : m_loads) owners.push_back(entry.owner);
  }
  // The view's test runs outside the lock.
  return std::any_of(owners.begin(), owners.end(),
                     [&needed](const KxMapTileOwner& owner) { return owner.Concerns(needed); });
}

void KxMapTextureLoaderQueue::JoinOwner(const std::shared_ptr<KxMapTexture>& texture,
                                        const KxMapTileOwner& owner) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto waiting = std::find_if(m_loads.begin(), m_loads.end(),
                                    [&texture](const Entry& entry) { return entry.texture == texture; });
  // This can be const because Join changes the list behind the owner's shared pointer, not the
  // entry.
  if (waiting != m_loads.end()) waiting->owner.Join(owner);
}
