#pragma once
// A 3D model's CPU-side vertices and texture: coloured vertices (a position
// and a colour at one index) or textured ones (a position and a texture
// coordinate). Filled by one thread; builders then read the vertices out
// into their own lists. The texture is set and read under the model's mutex:
// a model file still loading on a worker attaches it while the rendering
// thread polls for it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "RenderEngine/Config/KxMapColor.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vertex.h"

class KxMapTexture;
class KxMapTextureLoader;

class KxMapModel {
 public:
  using ColouredVertex = Kx::math::Vertex<4, Kx::math::TexCoord<0, short>, 0, 3, false, false>;
  using TexturedVertex = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;

  KxMapModel();
  virtual ~KxMapModel();
  KxMapModel(const KxMapModel&) = delete;
  KxMapModel& operator=(const KxMapModel&) = delete;

  // Filling, on one thread before anyone reads the model: no lock.
  void AddVertex(const Kx::math::Point3<float>& position, KxMapColor colour);
  void AddVertex(const Kx::math::Point3<float>& position, const Kx::math::Point2<float>& texCoord);
  // Attaches (replaces) the texture.
  void AddTexture(const std::shared_ptr<KxMapTexture>& texture);
  // A copy of the texture; empty when none is attached.
  std::shared_ptr<KxMapTexture> GetTexture() const;

  // Appends vertex i for every i that has both a position and a colour (or a
  // texture coordinate), under the model's mutex; the model keeps its own
  // lists. Nothing for an empty pointer.
  void MoveToBuffer(const std::shared_ptr<std::vector<ColouredVertex>>& vertices);
  void MoveToBuffer(const std::shared_ptr<std::vector<TexturedVertex>>& vertices);

  // Fills the model from a model-data message, under the model's mutex: its
  // vertices as textured vertices and its image, decoded here, as a texture
  // the loader uploads later. Whatever parses before a fault is used. Null or
  // empty data leaves the model empty; an image no decoder accepts is logged
  // and leaves it without texture. False when the bytes are no model-data
  // message (a fault in the wire data), true otherwise.
  bool AddBinaryData(const std::shared_ptr<KxMapTextureLoader>& loader, const unsigned char* data,
                     unsigned int size);

  // Loading ended, with or without data: what the model lacks now it never
  // gets. Models filled in code never end loading.
  void SetLoadEnded() { m_loadEnded = true; }
  bool HasLoadEnded() const { return m_loadEnded; }

 private:
  std::vector<Kx::math::Point3<float>> m_positions;
  std::vector<Kx::math::Point2<float>> m_texCoords;
  std::vector<KxMapColor> m_colours;
  std::shared_ptr<KxMapTexture> m_texture;
  mutable std::mutex m_mutex;
  std::atomic<bool> m_loadEnded{false};
};
