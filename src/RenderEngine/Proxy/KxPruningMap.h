#pragma once
// The requests in flight of a data source or of the tile builder: for each
// request passed on, the request made for it. An entry is live while the key
// test passes on its key and the value test on its value; a stale entry acts
// as if absent, and each operation sweeps a few stale entries from a cursor
// that circles the map, so the map needs no lock, timer or full sweep.
//
//   KxPruningMap<std::shared_ptr<Up>, std::weak_ptr<Down>> inFlight(
//       KxPruning::HeldElsewhere<Up>, KxPruning::NotExpired<Down>);
//   inFlight.insert(up, down);
//   if (auto down = inFlight.extract(up)) ... cancel down->lock() ...
//
// No lock of its own: its owners call it from one thread only.
#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The plain key and value tests of the map's owners.
namespace KxPruning {

// Someone besides the map's own entry holds the object.
template <typename T>
bool HeldElsewhere(const std::shared_ptr<T>& p) {
  return p && p.use_count() != 1;
}
// As HeldElsewhere, but an empty pointer passes.
template <typename T>
bool UseCountNotOne(const std::shared_ptr<T>& p) {
  return p.use_count() != 1;
}
template <typename T>
bool NotExpired(const std::weak_ptr<T>& p) {
  return !p.expired();
}
template <typename T>
bool NotNull(const std::shared_ptr<T>& p) {
  return p != nullptr;
}
template <typename T>
bool Always(const T&) {
  return true;
}

// Shared- and weak-pointer keys are ordered by their ownership, other keys by <.
template <typename K>
struct Order {
  using type = std::less<K>;
};
template <typename T>
struct Order<std::shared_ptr<T>> {
  using type = std::owner_less<std::shared_ptr<T>>;
};
template <typename T>
struct Order<std::weak_ptr<T>> {
  using type = std::owner_less<std::weak_ptr<T>>;
};

}  // namespace KxPruning

template <typename K, typename V, typename Compare = typename KxPruning::Order<K>::type>
class KxPruningMap {
 public:
  using KeyTest = bool (*)(const K&);
  using ValueTest = bool (*)(const V&);

  KxPruningMap(KeyTest keyTest, ValueTest valueTest) : m_keyTest(keyTest), m_valueTest(valueTest) {}
  // The cursor points into this map's own entries.
  KxPruningMap(const KxPruningMap&) = delete;
  KxPruningMap& operator=(const KxPruningMap&) = delete;

  // Stores the pair unless either test fails on it or the key has a live
  // entry; a stale entry of the key is replaced.
  bool insert(const K& key, const V& value) {
    if (!m_keyTest(key) || !m_valueTest(value)) return false;
    const Iterator found = m_entries.find(key);
    if (found != m_entries.end()) {
      if (IsLive(found)) return false;
      Erase(found);
    }
    m_entries.emplace(key, value);
    PruneStep();
    return true;
  }

  // Removes the key's entry; its value when the entry was live.
  std::optional<V> extract(const K& key) {
    std::optional<V> result;
    const Iterator found = m_entries.find(key);
    if (found != m_entries.end()) {
      if (IsLive(found)) result = found->second;
      Erase(found);
    }
    PruneStep();
    return result;
  }

  // The value of the key's live entry, which stays; a stale entry is removed.
  std::optional<V> find(const K& key) {
    const Iterator found = m_entries.find(key);
    if (found != m_entries.end()) {
      if (IsLive(found)) return found->second;
      Erase(found);
    }
    PruneStep();
    return std::nullopt;
  }

  // Removes every entry; the values of the live ones, in key order.
  std::vector<V> extractAll() {
    std::vector<V> live;
    for (Iterator it = m_entries.begin(); it != m_entries.end(); ++it) {
      if (IsLive(it)) live.push_back(it->second);
    }
    m_entries.clear();
    m_cursor.reset();
    return live;
  }

  // Live and stale entries alike.
  std::size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }

 private:
  using Entries = std::map<K, V, Compare>;
  using Iterator = typename Entries::iterator;

  bool IsLive(Iterator it) const { return m_keyTest(it->first) && m_valueTest(it->second); }

  // Removing the entry under the cursor first unsets the cursor, so the
  // cursor never refers to a removed entry.
  void Erase(Iterator it) {
    if (m_cursor && *m_cursor == it) m_cursor.reset();
    m_entries.erase(it);
  }

  void PruneStep() {
    if (m_entries.empty()) {
      m_cursor.reset();
      return;
    }
    if (!m_cursor) m_cursor = m_entries.begin();
    m_cursor = Prune(*m_cursor);
  }

  // Removes the run of stale entries from `position` and passes the first
  // live one; at the end of the map, wraps to the first entry. A loop, so a
  // long run takes no stack.
  Iterator Prune(Iterator position) {
    while (position != m_entries.end()) {
      const Iterator next = std::next(position);
      if (IsLive(position)) return next;
      m_entries.erase(position);
      position = next;
    }
    return m_entries.begin();
  }

  const KeyTest m_keyTest;
  const ValueTest m_valueTest;
  Entries m_entries;
  std::optional<Iterator> m_cursor;
};
