#include "RenderEngine/Gpu/KxMapTextureLoaderQueue.h"

#include <algorithm>

#include "RenderEngine/Engine/KxMapTexture.h"
#include "RenderEngine/Gpu/KxMapTextureGraveyard.h"

KxMapTextureLoaderQueue::KxMapTextureLoaderQueue(uint32_t budget)
    : m_budget(budget), m_graveyard(std::make_shared<KxMapTextureGraveyard>()) {}

void KxMapTextureLoaderQueue::EnqueueLoad(const std::shared_ptr<KxMapTexture>& texture,
                                          const std::shared_ptr<KxBitmap>& bitmap, bool clearable) {
  if (!texture) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_loads.push_back(Entry{texture, bitmap, clearable});
}

void KxMapTextureLoaderQueue::EnqueueUnload(const std::shared_ptr<KxMapTexture>& texture) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto waiting = std::find_if(m_loads.begin(), m_loads.end(),
                              [&](const Entry& entry) { return entry.texture == texture; });
  if (waiting != m_loads.end()) {
    m_loads.erase(waiting);
    return;
  }
  m_unloads.push_back(Entry{texture, nullptr, false});
}

void KxMapTextureLoaderQueue::Pump() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_unloads.clear();
  m_graveyard->Prune();
  for (uint32_t loaded = 0; loaded < m_budget && !m_loads.empty(); ++loaded) {
    const Entry entry = std::move(m_loads.front());
    m_loads.pop_front();
    entry.texture->Load(entry.bitmap);
  }
}

void KxMapTextureLoaderQueue::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_loads.erase(std::remove_if(m_loads.begin(), m_loads.end(), [](const Entry& entry) { return entry.clearable; }),
                m_loads.end());
}

size_t KxMapTextureLoaderQueue::PendingLoads() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_loads.size();
}
