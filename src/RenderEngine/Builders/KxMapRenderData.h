#pragma once
// The GPU-side geometry of one builder kind B for one tile, canvas or model:
// the builder's draw ranges (segments) and a vertex buffer over its vertex
// list. B names the segment container (B::Segments) and the vertex layout
// (B::VertexType); it is the builder class itself or a tag that names a
// second kind of render data of one builder. Render data never change after
// construction except for the upload state of their vertex buffer.
#include <cassert>
#include <memory>
#include <vector>

#include "RenderEngine/Builders/KxMapVBO.h"

template <typename B>
class KxMapRenderData {
 public:
  using Segments = typename B::Segments;
  using VertexType = typename B::VertexType;
  using VBO = KxMapVBO<VertexType>;

  // Empty: no segments and no vertex buffer (clears a slot that needs data).
  KxMapRenderData() = default;
  // Shares the segments and makes a vertex buffer over the vertices, which
  // uploads at its first bake on the rendering thread. A tile's render data
  // free their vertices then (the tile loads again in a new GL context);
  // others keep them.
  KxMapRenderData(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                  const std::shared_ptr<Segments>& segments,
                  const std::shared_ptr<std::vector<VertexType> >& vertices,
                  KxMapGpuCopy copy = KxMapGpuCopy::Free)
      : m_segments(segments), m_vbo(std::make_shared<VBO>(renderInterface, vertices, copy)) {}

  Segments& GetSegments() const {
    assert(m_segments && "m_segments");
    return *m_segments;
  }
  bool HasSegments() const { return static_cast<bool>(m_segments); }
  const std::shared_ptr<VBO>& GetVBO() const { return m_vbo; }

 private:
  std::shared_ptr<Segments> m_segments;
  std::shared_ptr<VBO> m_vbo;
};
