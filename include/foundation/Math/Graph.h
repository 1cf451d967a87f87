#pragma once
#include <cassert>
#include <tuple>
#include <vector>

#include "foundation/Math/Edge.h"
#include "foundation/Math/Point.h"

namespace Kx {
namespace math {

// An ordered list of polylines whose segments are walked one after another,
// never across two polylines.
template <typename T>
class Graph {
 public:
  using Edges = std::vector<Edge<T>>;

  // Walks the segments (pairs of consecutive points) of every edge in order.
  // Edges of fewer than two points hold no segment and are passed over.
  class iterator {
   public:
    using edge_iterator = typename Edges::const_iterator;
    using point_iterator = typename Edge<T>::const_iterator;

    iterator(edge_iterator edgesEnd, edge_iterator current) : m_edgesEnd(edgesEnd), m_current(current) {
      enterEdge();
    }

    iterator& operator++() {
      ++m_start;
      ++m_end;
      if (m_end == m_current->pointsEnd()) {
        ++m_current;
        enterEdge();
      }
      return *this;
    }

    const Point<3, T>& segmentStart() const { return *m_start; }
    const Point<3, T>& segmentEnd() const { return *m_end; }

    bool operator==(const iterator& o) const {
      if (m_current != o.m_current) return false;
      return m_current == m_edgesEnd || (m_start == o.m_start && m_end == o.m_end);
    }
    bool operator!=(const iterator& o) const { return !(*this == o); }

   private:
    // Takes the first segment of the current edge, or of the next one that
    // has a segment; at the end of the edges both positions stay empty.
    void enterEdge() {
      while (m_current != m_edgesEnd && m_current->size() < 2) ++m_current;
      if (m_current == m_edgesEnd) {
        m_start = point_iterator();
        m_end = point_iterator();
        return;
      }
      std::tie(m_start, m_end) = m_current->begin();
    }

    edge_iterator m_edgesEnd;
    edge_iterator m_current;
    point_iterator m_start;
    point_iterator m_end;
  };

  void NewEdge() { m_edges.emplace_back(); }

  // Appends p to the last edge; start one with NewEdge first.
  void AddPoint(const Point<3, T>& p) {
    assert(!m_edges.empty());
    m_edges.back().push_back(p);
  }

  iterator begin() const { return iterator(m_edges.end(), m_edges.begin()); }
  iterator end() const { return iterator(m_edges.end(), m_edges.end()); }

  const Edges& edges() const { return m_edges; }

 private:
  Edges m_edges;
};

}  // namespace math
}  // namespace Kx
