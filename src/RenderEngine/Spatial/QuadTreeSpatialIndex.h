#pragma once
// The spatial index of one frame's admitted labels: a quad tree whose root
// covers the screen, made afresh every frame. Keys are never removed.
#include <cassert>
#include <memory>

#include "RenderEngine/Spatial/ISpatialIndex2D.h"
#include "RenderEngine/Spatial/QuadTreeNode.h"

template <typename KEY>
class QuadTreeSpatialIndex : public ISpatialIndex2D<KEY> {
 public:
  using Box = typename ISpatialIndex2D<KEY>::Box;
  using Keys = typename ISpatialIndex2D<KEY>::Keys;

  QuadTreeSpatialIndex(const Box& rootBox, unsigned capacity)
      : m_root(std::make_shared<QuadTreeNode<KEY>>(rootBox, capacity)) {}

  void Query(const Box& box, Keys& result) const override { m_root->Query(box, result); }
  bool Insert(const KEY& key, const Box& box) override { return m_root->Insert(key, box); }
  // Not supported: nothing removes a key from a frame's index.
  void Remove(const KEY&) override { assert(false); }

  const std::shared_ptr<QuadTreeNode<KEY>>& Root() const { return m_root; }

 private:
  std::shared_ptr<QuadTreeNode<KEY>> m_root;
};
