#pragma once
// A bounded list of maps, newest first: one map per decoded tile. Vector
// decoders open a map per tile and record each traffic id of its roads with
// a position; the traffic decoder looks ids up to place its icons. A map that
// answers a look-up moves right behind the newest, away from the end at which
// maps are evicted.
//
//   KxMapQueue<std::string, Point2<double>> positions(100);
//   positions.push();                       // a tile starts decoding
//   positions.insert("id", where);          // the first value of a key stays
//   if (auto at = positions.find("id")) ... // newest map holding the key
//
// A map may carry a tag (the tile it was decoded from): a look-up that names
// a tag answers from that map first, whichever tiles were decoded since, so
// that a road crossing several tiles gives each tile's traffic its own place,
// not the place of the tile decoded last. Tagged inserts go to the map of
// their tag, wherever decoders of other tiles have pushed meanwhile.
//
// Every operation holds the queue's lock for its whole run.
#include <algorithm>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

template <typename K, typename V, typename Tag = int>
class KxMapQueue {
 public:
  // A push evicts the oldest map while more than `bound` are held, so up to
  // bound + 1 maps live at once.
  explicit KxMapQueue(unsigned int bound) : m_bound(bound) {}
  KxMapQueue(const KxMapQueue&) = delete;
  KxMapQueue& operator=(const KxMapQueue&) = delete;

  // Opens a new newest map; an empty untagged newest map is reused instead.
  void push() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_maps.empty() && m_maps.front()->empty() && !m_maps.front()->tag) return;
    if (m_maps.size() > m_bound) m_maps.pop_back();
    m_maps.push_front(std::make_shared<Map>());
  }

  // Opens a new newest map for the tag, dropping an older one of the same
  // tag (its tile is decoded again); an empty untagged newest map is reused
  // instead (an empty tagged one waits for its tile's inserts).
  void push(const Tag& tag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_maps.remove_if([&tag](const std::shared_ptr<Map>& map) { return map->tag == tag; });
    if (!m_maps.empty() && m_maps.front()->empty() && !m_maps.front()->tag) {
      m_maps.front()->tag = tag;
      return;
    }
    if (m_maps.size() > m_bound) m_maps.pop_back();
    m_maps.push_front(std::make_shared<Map>());
    m_maps.front()->tag = tag;
  }

  // Adds the pair to the newest map; false before any push or when the map
  // already holds the key, whose value is kept.
  bool insert(const K& key, const V& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_maps.empty()) return false;
    return m_maps.front()->emplace(key, value).second;
  }
  // The same into the map of the tag; false when none is held.
  bool insert(const Tag& tag, const K& key, const V& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = tagged(tag);
    return it != m_maps.end() && (*it)->emplace(key, value).second;
  }

  // The value in the newest map that holds the key.
  std::optional<V> find(const K& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return newest(key);
  }
  // The value in the map of the tag when it holds the key, else as above.
  std::optional<V> find(const K& key, const Tag& tag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = tagged(tag);
    if (it != m_maps.end()) {
      const auto found = (*it)->find(key);
      if (found != (*it)->end()) {
        V value = found->second;
        promote(it);
        return value;
      }
    }
    return newest(key);
  }

 private:
  struct Map : std::map<K, V> {
    std::optional<Tag> tag;
  };
  using Maps = std::list<std::shared_ptr<Map>>;

  // Called under the lock.
  typename Maps::iterator tagged(const Tag& tag) {
    return std::find_if(m_maps.begin(), m_maps.end(),
                        [&tag](const std::shared_ptr<Map>& map) { return map->tag == tag; });
  }
  std::optional<V> newest(const K& key) {
    for (auto it = m_maps.begin(); it != m_maps.end(); ++it) {
      const auto found = (*it)->find(key);
      if (found == (*it)->end()) continue;
      V value = found->second;
      promote(it);
      return value;
    }
    return std::nullopt;
  }

  // Moves the map to second place; the newest keeps the front, where the
  // tile being decoded inserts. Called under the lock.
  void promote(typename Maps::iterator position) {
    if (m_maps.size() <= 2) return;
    const auto second = std::next(m_maps.begin());
    if (position == m_maps.begin() || position == second) return;
    m_maps.splice(second, m_maps, position);
  }

  const unsigned int m_bound;
  Maps m_maps;
  std::mutex m_mutex;
};
