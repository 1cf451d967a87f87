#pragma once
// A node of a point-region quad tree over the screen plane. A leaf holds up
// to its capacity of items; the next one splits it into four quadrants
// (top-left, top-right, bottom-left, bottom-right, y upwards) and its items
// move to the first quadrant that accepts each. Every item lives in exactly
// one leaf. A node accepts a box that overlaps it, covers its centre or has
// its centre inside it; a query also descends where the stored items reach,
// so an item whose box spans into a neighbouring quadrant is still found.
#include <array>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "foundation/Math/BoundingBox.h"

template <typename KEY>
class QuadTreeNode {
 public:
  using Box = Kx::math::BoundingBox<double>;

  // Nodes this far below the root no longer split: identical boxes, or
  // boxes that all cover the node, would otherwise split it for ever.
  static constexpr unsigned kMaxDepth = 16;

  QuadTreeNode(const Box& box, unsigned capacity, unsigned depth = 0)
      : m_box(box), m_capacity(capacity), m_depth(depth) {}

  bool Insert(const KEY& key, const Box& box) {
    if (!Accepts(box)) return false;
    if (IsLeaf() && (m_items.size() < m_capacity || m_depth >= kMaxDepth)) {
      m_items.emplace_back(key, box);
      Grow(box);
      return true;
    }
    if (IsLeaf()) Split();
    if (!InsertIntoChild(key, box)) return false;
    Grow(box);
    return true;
  }

  void Query(const Box& box, std::set<KEY>& result) const {
    if (!Accepts(box) && !(m_hasReach && collideFlat(m_reach, box))) return;
    for (const auto& item : m_items) result.insert(item.first);
    if (IsLeaf()) return;
    for (const auto& child : m_children) child->Query(box, result);
  }

  bool IsLeaf() const { return !m_children[0]; }
  const Box& GetBox() const { return m_box; }
  const std::vector<std::pair<KEY, Box>>& Items() const { return m_items; }
  const std::shared_ptr<QuadTreeNode>& Child(int i) const { return m_children[i]; }

  // Overlap in the plane, strictly, or the centre of either inside the other.
  bool Accepts(const Box& box) const {
    return collideFlat(m_box, box) || containsPoint(box, m_box.center) || containsPoint(m_box, box.center);
  }
  // Closed on x and y; z is ignored.
  static bool containsPoint(const Box& box, const Kx::math::Point<3, double>& point) {
    return box.center[0] - box.size[0] / 2 <= point[0] && point[0] <= box.center[0] + box.size[0] / 2 &&
           box.center[1] - box.size[1] / 2 <= point[1] && point[1] <= box.center[1] + box.size[1] / 2;
  }
  static bool collideFlat(const Box& a, const Box& b) {
    return std::abs(a.center[0] - b.center[0]) < (a.size[0] + b.size[0]) / 2 &&
           std::abs(a.center[1] - b.center[1]) < (a.size[1] + b.size[1]) / 2;
  }

 private:
  void Split() {
    const double w = m_box.size[0], h = m_box.size[1];
    const double cx = m_box.center[0], cy = m_box.center[1];
    const double offsets[4][2] = {{-w / 4, h / 4}, {w / 4, h / 4}, {-w / 4, -h / 4}, {w / 4, -h / 4}};
    for (int i = 0; i < 4; ++i) {
      const Box quadrant(Kx::math::Point<3, double>(cx + offsets[i][0], cy + offsets[i][1], 0.0),
                         Kx::math::Vec<3, double>(w / 2, h / 2, 0.0));
      m_children[i] = std::make_shared<QuadTreeNode>(quadrant, m_capacity, m_depth + 1);
    }
    // An item no quadrant accepts leaves the index.
    std::vector<std::pair<KEY, Box>> items;
    items.swap(m_items);
    for (const auto& item : items) InsertIntoChild(item.first, item.second);
  }

  bool InsertIntoChild(const KEY& key, const Box& box) {
    for (const auto& child : m_children) {
      if (child->Accepts(box)) return child->Insert(key, box);
    }
    return false;
  }

  // The stored items' bounding box.
  void Grow(const Box& box) {
    if (!m_hasReach) {
      m_reach = Box(box.center, Kx::math::Vec<3, double>(box.size[0], box.size[1], 0.0));
      m_hasReach = true;
      return;
    }
    double lo[2], hi[2];
    for (int axis = 0; axis < 2; ++axis) {
      lo[axis] = std::min(m_reach.center[axis] - m_reach.size[axis] / 2, box.center[axis] - box.size[axis] / 2);
      hi[axis] = std::max(m_reach.center[axis] + m_reach.size[axis] / 2, box.center[axis] + box.size[axis] / 2);
    }
    m_reach = Box(Kx::math::Point<3, double>((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, 0.0),
                  Kx::math::Vec<3, double>(hi[0] - lo[0], hi[1] - lo[1], 0.0));
  }

  Box m_box;
  unsigned m_capacity;
  unsigned m_depth;
  std::vector<std::pair<KEY, Box>> m_items;
  std::array<std::shared_ptr<QuadTreeNode>, 4> m_children;
  Box m_reach;
  bool m_hasReach = false;
};
