#pragma once
// An index of keys by flat boxes in the screen plane (x and y count), kept
// from frame to frame: keys come, move and go one at a time, each in O(the
// cells its box covers), and a query visits the keys whose boxes touch the
// box asked about (closed: boxes that only touch count), each once. Boxes
// live in square cells of a fixed side on an unbounded grid, so keys off
// the screen cost no more than keys on it. A box that covers too many cells
// (or is not finite) is kept aside and visited by every query; so is every
// key when the box asked about covers too many cells.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/Math/BoundingBox.h"

// The square cells of side `cell` a flat box covers, on an unbounded grid
// (boxes far beyond any screen share the edge cells); wide when it covers
// more than `maxCells` or is not finite.
struct ScreenCellRange {
  int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool wide = false;

  static ScreenCellRange Of(const Kx::math::BoundingBox<double>& box, double cell, int maxCells) {
    ScreenCellRange range;
    const double x0 = box.center[0] - box.size[0] / 2, x1 = box.center[0] + box.size[0] / 2;
    const double y0 = box.center[1] - box.size[1] / 2, y1 = box.center[1] + box.size[1] / 2;
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) {
      range.wide = true;
      return range;
    }
    const auto at = [cell](double v) {
      constexpr double kFar = 1 << 20;
      return int64_t(std::floor(std::clamp(v / cell, -kFar, kFar)));
    };
    range.x0 = at(x0);
    range.x1 = at(x1);
    range.y0 = at(y0);
    range.y1 = at(y1);
    range.wide = (range.x1 - range.x0 + 1) * (range.y1 - range.y0 + 1) > maxCells;
    return range;
  }
  static uint64_t Key(int64_t x, int64_t y) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); }
  bool operator==(const ScreenCellRange& o) const {
    return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1 && wide == o.wide;
  }
};

template <typename KEY>
class GridSpatialIndex {
 public:
  using Box = Kx::math::BoundingBox<double>;

  // Cells of `cell` a side; a box over more than `maxCells` of them is
  // kept aside.
  explicit GridSpatialIndex(double cell, int maxCells = 64) : m_cell(cell), m_maxCells(maxCells) {}

  // Stores the key with its box, in place of the box it had.
  void Insert(const KEY& key, const Box& box) {
    auto [it, added] = m_items.try_emplace(key);
    Item& item = it->second;
    const Range range = RangeOf(box);
    if (!added) {
      item.box = box;
      if (range == item.range) return;
      Unfile(item);
    }
    item.key = key;
    item.box = box;
    item.range = range;
    File(item);
  }
  void Remove(const KEY& key) {
    const auto it = m_items.find(key);
    if (it == m_items.end()) return;
    Unfile(it->second);
    m_items.erase(it);
  }
  void Clear() {
    m_items.clear();
    m_cells.clear();
    m_wide.clear();
  }
  size_t Size() const { return m_items.size(); }
  // The box the key is stored with; null when it is not stored.
  const Box* BoxOf(const KEY& key) const {
    const auto it = m_items.find(key);
    return it == m_items.end() ? nullptr : &it->second.box;
  }

  // Calls visit(key) for each key whose box touches `box`, once each, in no
  // particular order.
  template <typename Visit>
  void ForEachNear(const Box& box, Visit&& visit) const {
    AnyNear(box, [&visit](const KEY& key) {
      visit(key);
      return false;
    });
  }
  // Whether test(key) holds for some key whose box touches `box`; the keys
  // are tried once each, in no particular order, until one holds.
  template <typename Test>
  bool AnyNear(const Box& box, Test&& test) const {
    const Range range = RangeOf(box);
    ++m_stamp;
    const auto holds = [&](const Item* item) {
      if (item->stamp == m_stamp) return false;
      item->stamp = m_stamp;
      return Touch(item->box, box) && test(item->key);
    };
    if (range.wide) {
      for (const auto& entry : m_items) {
        if (holds(&entry.second)) return true;
      }
      return false;
    }
    for (const Item* item : m_wide) {
      if (holds(item)) return true;
    }
    for (int64_t x = range.x0; x <= range.x1; ++x) {
      for (int64_t y = range.y0; y <= range.y1; ++y) {
        const auto cell = m_cells.find(CellKey(x, y));
        if (cell == m_cells.end()) continue;
        for (const Item* item : cell->second) {
          if (holds(item)) return true;
        }
      }
    }
    return false;
  }

  // Closed overlap of two flat boxes, with a margin for rounding.
  static bool Touch(const Box& a, const Box& b) {
    constexpr double kMargin = 1e-6;
    return std::abs(a.center[0] - b.center[0]) <= (a.size[0] + b.size[0]) / 2 + kMargin &&
           std::abs(a.center[1] - b.center[1]) <= (a.size[1] + b.size[1]) / 2 + kMargin;
  }

 private:
  using Range = ScreenCellRange;
  struct Item {
    KEY key{};
    Box box;
    Range range;
    mutable uint64_t stamp = 0;
  };

  Range RangeOf(const Box& box) const { return Range::Of(box, m_cell, m_maxCells); }
  static uint64_t CellKey(int64_t x, int64_t y) { return Range::Key(x, y); }

  void File(Item& item) {
    if (item.range.wide) {
      m_wide.push_back(&item);
      return;
    }
    for (int64_t x = item.range.x0; x <= item.range.x1; ++x) {
      for (int64_t y = item.range.y0; y <= item.range.y1; ++y) m_cells[CellKey(x, y)].push_back(&item);
    }
  }
  static void Drop(std::vector<const Item*>& items, const Item* item) {
    const auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end()) return;
    *found = items.back();
    items.pop_back();
  }
  void Unfile(const Item& item) {
    if (item.range.wide) {
      Drop(m_wide, &item);
      return;
    }
    for (int64_t x = item.range.x0; x <= item.range.x1; ++x) {
      for (int64_t y = item.range.y0; y <= item.range.y1; ++y) {
        const auto cell = m_cells.find(CellKey(x, y));
        if (cell == m_cells.end()) continue;
        Drop(cell->second, &item);
        if (cell->second.empty()) m_cells.erase(cell);
      }
    }
  }

  double m_cell;
  int m_maxCells;
  // Nodes of an unordered map stay where they are: cells point at them.
  std::unordered_map<KEY, Item> m_items;
  std::unordered_map<uint64_t, std::vector<const Item*>> m_cells;
  std::vector<const Item*> m_wide;
  mutable uint64_t m_stamp = 0;
};
