#include "RenderEngine/Engine/KxMapTileBuilderQueue.h"

#include <cassert>

#include "RenderEngine/Engine/KxMapTile.h"

KxMapTileBuilderQueue::Entry::Entry(const std::shared_ptr<KxMapTile>& tile_, const std::shared_ptr<KxMapConf>& conf_,
                                    bool request_)
    : tile(tile_), conf(conf_), request(request_) {}

KxMapTileBuilderQueue::Key::Key(const Entry& entry) : conf(entry.conf), id(entry.tile->GetTileId()) {}

void KxMapTileBuilderQueue::CheckSizes() const {
  assert(m_queue.size() == m_lookup.size() && "m_queue.size() == m_lookup.size()");
}

void KxMapTileBuilderQueue::QueueFront(const Entry& entry, Lookup::iterator hint) {
  m_queue.push_front(Slot{entry, Lookup::iterator()});
  m_queue.front().key = m_lookup.emplace_hint(hint, Key(entry), m_queue.begin());
}

void KxMapTileBuilderQueue::Remove(Lookup::iterator found) {
  m_queue.erase(found->second);
  m_lookup.erase(found);
}

void KxMapTileBuilderQueue::PushRequest(const std::shared_ptr<KxMapTile>& tile, ViewShowConfigMask mask) {
  if (!tile || !tile->StyleParamsFactory()) return;
  Entry entry(tile, tile->PresentationConfig(), true);
  entry.mask = mask;
  const Key key(entry);
  std::lock_guard<std::mutex> lock(m_mutex);
  CheckSizes();
  auto found = m_lookup.lower_bound(key);
  if (found != m_lookup.end() && !(key < found->first)) {
    if (found->second->entry.request) {
      // Merged in place: the request keeps its turn. It asks for the
      // heightmap alone only while both did.
      ViewShowConfigMask& merged = found->second->entry.mask;
      const ViewShowConfigMask heightsOnly = merged & mask & eViewShowMask_HeightsOnly;
      merged = ((merged | mask) & ~ViewShowConfigMask(eViewShowMask_HeightsOnly)) | heightsOnly;
      CheckSizes();
      return;
    }
    // A queued cancel gives way to a new request at the front.
    const auto next = std::next(found);
    Remove(found);
    found = next;
  }
  QueueFront(entry, found);
  CheckSizes();
}

void KxMapTileBuilderQueue::PushCancel(const std::shared_ptr<KxMapTile>& tile) {
  if (!tile || !tile->StyleParamsFactory()) return;
  const Entry entry(tile, tile->PresentationConfig(), false);
  const Key key(entry);
  std::lock_guard<std::mutex> lock(m_mutex);
  CheckSizes();
  const auto found = m_lookup.lower_bound(key);
  if (found == m_lookup.end() || key < found->first) {
    QueueFront(entry, found);
  } else if (found->second->entry.request) {
    // The queued request is withdrawn, but the tile's earlier requests may
    // still run at their sources (asking afresh keeps them): the cancel
    // goes there all the same.
    const auto next = std::next(found);
    Remove(found);
    QueueFront(entry, next);
  }
  // Under the queue's lock: the queue's lock comes before a tile's state lock.
  tile->CancelAllPendingData();
  CheckSizes();
}

KxMapTileBuilderQueue::Entry KxMapTileBuilderQueue::Pop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  CheckSizes();
  if (m_queue.empty()) return Entry();
  Entry front = std::move(m_queue.front().entry);
  m_lookup.erase(m_queue.front().key);
  m_queue.pop_front();
  CheckSizes();
  return front;
}
