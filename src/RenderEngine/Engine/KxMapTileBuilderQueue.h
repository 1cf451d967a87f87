#pragma once
// The tile requests and cancels the tile builder has not carried out yet.
// It keeps at most one entry per tile and view configuration: a cancel
// replaces a queued request, a request replaces a queued cancel (each going
// to the front), repeated requests merge their show masks, and the newest
// entry comes out first. Any thread pushes; the builder pops.
//
//   queued     push     queued after
//   nothing    request  the request
//   nothing    cancel   the cancel
//   request    request  the request, masks merged, in its place
//   request    cancel   the cancel (it reaches the requests already sent)
//   cancel     request  the request
//   cancel     cancel   the cancel
//
// Every cancel returns the tile's pending kinds to not loaded at once.
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Proxy/KxMapTileId.h"

class KxMapConf;
class KxMapTile;

class KxMapTileBuilderQueue {
 public:
  struct Entry {
    Entry() = default;
    Entry(const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapConf>& conf, bool request);

    bool Valid() const { return tile && conf; }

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
  // A tile of a view configuration, ordered by configuration owner, then by
  // tile id. Since the pushes never leave a request and a cancel of one tile
  // queued together, one look-up by this key finds either. It is held in the
  // look-up itself, so comparisons never reach into the queued tiles.
  struct Key {
    explicit Key(const Entry& entry);
    bool operator<(const Key& other) const {
      if (conf.owner_before(other.conf)) return true;
      if (other.conf.owner_before(conf)) return false;
      return id < other.id;
    }

    std::shared_ptr<KxMapConf> conf;
    KxMapTileId id;
  };
  struct Slot;
  using Queue = std::list<Slot>;
  using Lookup = std::map<Key, Queue::iterator>;
  // A queued entry with its look-up position, so a pop needs no search.
  struct Slot {
    Entry entry;
    Lookup::iterator key;
  };

  void CheckSizes() const;
  // Queues the entry at the front under a key not yet in the look-up.
  void QueueFront(const Entry& entry, Lookup::iterator hint);
  void Remove(Lookup::iterator found);

  // Newest at the front; each entry has one look-up key pointing at it.
  Queue m_queue;
  Lookup m_lookup;
  // Held for the whole of each operation: the operations run one after another.
  std::mutex m_mutex;
};
