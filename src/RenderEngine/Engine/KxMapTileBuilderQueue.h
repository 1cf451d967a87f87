#pragma once
// The tile requests and cancels the tile builder has not carried out yet.
// It keeps at most one request and one cancel per tile and view
// configuration: a cancel annihilates a queued request, a request replaces a
// queued cancel, repeated requests merge their show masks, and the newest
// entry comes out first. Any thread pushes; the builder pops.
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "RenderEngine/Camera/ViewShowConfig.h"

class KxMapConf;
class KxMapTile;

class KxMapTileBuilderQueue {
 public:
  struct Entry {
    Entry() = default;
    Entry(const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapConf>& conf, bool request);

    bool Valid() const { return tile && conf; }
    // Requests before cancels, then by configuration, then by tile id; the
    // mask takes no part.
    bool operator<(const Entry& other) const;

    std::shared_ptr<KxMapTile> tile;  // kept alive while queued
    std::shared_ptr<KxMapConf> conf;  // the tile's view configuration
    bool request = false;             // false: a cancel
    ViewShowConfigMask mask = 0;      // 0 in a cancel
  };

  KxMapTileBuilderQueue() = default;
  KxMapTileBuilderQueue(const KxMapTileBuilderQueue&) = delete;
  KxMapTileBuilderQueue& operator=(const KxMapTileBuilderQueue&) = delete;

  // Tiles without a style factory are ignored by both pushes.
  void PushRequest(const std::shared_ptr<KxMapTile>& tile, ViewShowConfigMask mask);
  // Also returns the tile's pending data kinds to not loaded at once.
  void PushCancel(const std::shared_ptr<KxMapTile>& tile);
  // The newest entry; an invalid one when the queue is empty.
  Entry Pop();

 private:
  using Queue = std::list<Entry>;

  void CheckSizes() const;

  // Newest at the front; each entry has one lookup key pointing at it.
  Queue m_queue;
  std::map<Entry, Queue::iterator> m_lookup;
  // Held for the whole of each operation: the operations run one after another.
  std::mutex m_mutex;
};
