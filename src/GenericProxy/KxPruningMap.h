#pragma once
// A map of requests in flight whose entries go stale by themselves when the
// objects they refer to die. An entry is live while a key test and a value
// test, fixed at construction, both pass; a stale entry counts as absent.
// Every operation runs one prune step, which removes the run of stale entries
// at a cursor and passes one live entry, so the sweep circles the map a little
// at a time and the map needs no timer, no full sweep and no lock of its own:
// its owner calls it from one thread.
#include <map>
#include <optional>
#include <utility>

template <typename K, typename V>
class KxPruningMap {
 public:
  using KeyTest = bool (*)(const K&);
  using ValueTest = bool (*)(const V&);

  KxPruningMap(KeyTest keyTest, ValueTest valueTest) : m_keyTest(keyTest), m_valueTest(valueTest) {}

  // Stores the pair unless it is not live itself or the key has a live
  // entry; a stale entry of the key is replaced. True when stored.
  bool insert(const K& key, const V& value) {
    if (!m_keyTest(key) || !m_valueTest(value)) return false;
    const auto found = m_entries.find(key);
    if (found != m_entries.end()) {
      if (Live(found)) return false;
      Erase(found);
    }
    m_entries.emplace(key, value);
    PruneStep();
    return true;
  }

  // Removes the key's entry; its value when the entry was live.
  std::optional<V> extract(const K& key) {
    std::optional<V> result;
    const auto found = m_entries.find(key);
    if (found != m_entries.end()) {
      if (Live(found)) result = found->second;
      Erase(found);
    }
    PruneStep();
    return result;
  }

  size_t size() const { return m_entries.size(); }

 private:
  using Entries = std::map<K, V>;
  using Position = typename Entries::iterator;

  bool Live(Position p) const { return m_keyTest(p->first) && m_valueTest(p->second); }

  // The cursor never refers to a removed entry.
  void Erase(Position p) {
    if (m_cursorSet && m_cursor == p) m_cursorSet = false;
    m_entries.erase(p);
  }

  void PruneStep() {
    if (m_entries.empty()) {
      m_cursorSet = false;
      return;
    }
    if (!m_cursorSet) {
      m_cursor = m_entries.begin();
      m_cursorSet = true;
    }
    m_cursor = prune(m_cursor);
  }

  // Removes stale entries from p on and returns the position after the
  // first live one, or the first entry once the run reaches the end. A loop,
  // so a long stale run needs no stack.
  Position prune(Position p) {
    for (;;) {
      if (p == m_entries.end()) return m_entries.begin();
      const Position next = std::next(p);
      if (Live(p)) return next;
      m_entries.erase(p);
      p = next;
    }
  }

  KeyTest m_keyTest;
  ValueTest m_valueTest;
  Entries m_entries;
  Position m_cursor;
  bool m_cursorSet = false;
};
