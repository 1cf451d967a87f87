#include "foundation/Init.h"

#include <cassert>

namespace Kx {
namespace Foundation {

// Zero-initialised before any static constructor runs.
Init::CountMap* Init::count_map = nullptr;

Init::Init(Function fn) {
  if (!count_map) count_map = new CountMap;
  assert(count_map);
  auto it = count_map->find(fn);
  if (it == count_map->end()) {
    // The module may construct Inits of its own while starting up, so it runs
    // before its entry is inserted.
    fn(true);
    auto result = count_map->insert(CountMap::value_type(fn, 1));
    assert(result.second);
    m_entry = result.first;
  } else {
    ++it->second;
    m_entry = it;
  }
}

Init::~Init() {
  assert(count_map);
  if (--m_entry->second == 0) {
    m_entry->first(false);
    count_map->erase(m_entry);
  }
  if (count_map->empty()) {
    delete count_map;
    count_map = nullptr;
  }
}

}  // namespace Foundation
}  // namespace Kx
