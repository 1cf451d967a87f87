#pragma once
// An index of flat screen boxes made at once for one pass (one frame's
// grouping) and asked many times: the boxes are numbered by their place in
// the list given, filed by the square cells they cover as (cell, number)
// pairs sorted by cell, and a query looks up each cell its box covers. It
// holds its storage from one filling to the next, so a pass allocates
// nothing once the sizes are reached. Queries visit the boxes that touch
// the box asked about (closed, as GridSpatialIndex::Touch), each once. A
// box over too many cells, or not finite, is kept aside and visited by
// every query; every box is, when the box asked about covers too many.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "RenderEngine/Spatial/GridSpatialIndex.h"

class CellSortedIndex {
 public:
  using Box = Kx::math::BoundingBox<double>;

  explicit CellSortedIndex(double cell, int maxCells = 64) : m_cell(cell), m_maxCells(maxCells) {}

  // Files the `count` boxes that box(i) gives, in place of those before.
  template <typename BoxOf>
  void Fill(size_t count, BoxOf&& box) {
    m_boxes.clear();
    m_filed.clear();
    m_wide.clear();
    m_stamps.assign(count, 0);
    m_stamp = 0;
    for (size_t i = 0; i < count; ++i) {
      m_boxes.push_back(box(i));
      const Range range = RangeOf(m_boxes.back());
      if (range.wide) {
        m_wide.push_back(uint32_t(i));
        continue;
      }
      for (int64_t x = range.x0; x <= range.x1; ++x) {
        for (int64_t y = range.y0; y <= range.y1; ++y) m_filed.emplace_back(CellKey(x, y), uint32_t(i));
      }
    }
    std::sort(m_filed.begin(), m_filed.end());
  }

  // Whether test(i) holds for some box i that touches `box`, tried once
  // each until one holds.
  template <typename Test>
  bool AnyNear(const Box& box, Test&& test) const {
    ++m_stamp;
    const auto holds = [&](uint32_t i) {
      if (m_stamps[i] == m_stamp) return false;
      m_stamps[i] = m_stamp;
      return GridSpatialIndex<size_t>::Touch(m_boxes[i], box) && test(size_t(i));
    };
    const Range range = RangeOf(box);
    if (range.wide) {
      for (uint32_t i = 0; i < m_boxes.size(); ++i) {
        if (holds(i)) return true;
      }
      return false;
    }
    for (const uint32_t i : m_wide) {
      if (holds(i)) return true;
    }
    for (int64_t x = range.x0; x <= range.x1; ++x) {
      for (int64_t y = range.y0; y <= range.y1; ++y) {
        const uint64_t key = CellKey(x, y);
        auto it = std::lower_bound(m_filed.begin(), m_filed.end(), std::make_pair(key, uint32_t(0)));
        for (; it != m_filed.end() && it->first == key; ++it) {
          if (holds(it->second)) return true;
        }
      }
    }
    return false;
  }
  // Calls visit(i) for each box i that touches `box`, once each.
  template <typename Visit>
  void ForEachNear(const Box& box, Visit&& visit) const {
    AnyNear(box, [&visit](size_t i) {
      visit(i);
      return false;
    });
  }

 private:
  using Range = ScreenCellRange;
  Range RangeOf(const Box& box) const { return Range::Of(box, m_cell, m_maxCells); }
  static uint64_t CellKey(int64_t x, int64_t y) { return Range::Key(x, y); }

  double m_cell;
  int m_maxCells;
  std::vector<Box> m_boxes;
  std::vector<std::pair<uint64_t, uint32_t>> m_filed;
  std::vector<uint32_t> m_wide;
  mutable std::vector<uint64_t> m_stamps;
  mutable uint64_t m_stamp = 0;
};
