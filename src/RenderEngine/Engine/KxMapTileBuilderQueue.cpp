#include "RenderEngine/Engine/KxMapTileBuilderQueue.h"

#include <cassert>

#include "RenderEngine/Engine/KxMapTile.h"

KxMapTileBuilderQueue::Entry::Entry(const std::shared_ptr<KxMapTile>& tile_, const std::shared_ptr<KxMapConf>& conf_,
                                    bool request_)
    : tile(tile_), conf(conf_), request(request_) {}

bool KxMapTileBuilderQueue::Entry::operator<(const Entry& other) const {
  if (request != other.request) return request;
  const std::owner_less<std::shared_ptr<KxMapConf> > byOwner;
  if (byOwner(conf, other.conf)) return true;
  if (byOwner(other.conf, conf)) return false;
  assert(tile && "tile");
  assert(other.tile && "other.tile");
  if (!tile || !other.tile) return !tile && other.tile;
  return tile->GetTileId() < other.tile->GetTileId();
}

void KxMapTileBuilderQueue::CheckSizes() const {
  assert(m_queue.size() == m_lookup.size() && "m_queue.size() == m_lookup.size()");
}

void KxMapTileBuilderQueue::PushRequest(const std::shared_ptr<KxMapTile>& tile, ViewShowConfigMask mask) {
  if (!tile || !tile->StyleParamsFactory()) return;
  Entry entry(tile, tile->PresentationConfig(), false);
  std::lock_guard<std::mutex> lock(m_mutex);
  CheckSizes();
  const auto cancel = m_lookup.find(entry);
  if (cancel != m_lookup.end()) {
    m_queue.erase(cancel->second);
    m_lookup.erase(cancel);
  }
  entry.request = true;
  const auto queued = m_lookup.find(entry);
  if (queued == m_lookup.end()) {
    entry.mask = mask;
    m_queue.push_front(entry);
    m_lookup.emplace(entry, m_queue.begin());
  } else {
    queued->second->mask |= mask;  // merged in place: the request keeps its turn
  }
  CheckSizes();
}

void KxMapTileBuilderQueue::PushCancel(const std::shared_ptr<KxMapTile>& tile) {
  if (!tile || !tile->StyleParamsFactory()) return;
  Entry entry(tile, tile->PresentationConfig(), true);
  std::lock_guard<std::mutex> lock(m_mutex);
  CheckSizes();
  const auto request = m_lookup.find(entry);
  if (request != m_lookup.end()) {
    m_queue.erase(request->second);
    m_lookup.erase(request);
  } else {
    entry.request = false;
    if (m_lookup.find(entry) == m_lookup.end()) {
      m_queue.push_front(entry);
      m_lookup.emplace(entry, m_queue.begin());
    }
  }
  // Under the queue's lock: the queue's lock comes before a tile's state lock.
  tile->CancelAllPendingData();
  CheckSizes();
}

KxMapTileBuilderQueue::Entry KxMapTileBuilderQueue::Pop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  CheckSizes();
  if (m_queue.empty()) return Entry();
  Entry front = m_queue.front();
  m_queue.pop_front();
  m_lookup.erase(front);
  CheckSizes();
  return front;
}
