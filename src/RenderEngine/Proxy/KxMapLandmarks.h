#pragma once
// The landmark set of one landmark block, shared by every tile that shows
// the block. Its buildings are merged into two vertex lists, plain coloured
// and textured ones, each building a draw range; the render data over them
// are made once, on the rendering thread, and keep the vertex lists the set
// holds anyway: a set outlives a lost GL context in the tiles and the
// renderer that hold it, and its buffers upload again in the new one. The
// set also carries the fade the landmark renderer draws it with.
//
// Threads: models are added while one request fills the set, before it is
// shared; assimilation (workers) holds the set's mutex; the render data, the
// timer and the flags belong to the frame and rendering thread.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "RenderEngine/Builders/KxMapLandmarkBuilder.h"

template <typename B>
class KxMapRenderData;
class KxMapLandmarkModel;
class KxMapTile;

class KxMapLandmarks {
 public:
  using Segment = KxMapLandmarkBuilder::Segment;
  using PlainVertex = KxMapLandmarkBuilder::KxMapPlainBuildingBuilder::VertexType;
  using TexturedVertex = KxMapLandmarkBuilder::KxMapTextureBuildingBuilder::VertexType;
  using PlainRenderData = KxMapRenderData<KxMapLandmarkBuilder::KxMapPlainBuildingBuilder>;
  using TexturedRenderData = KxMapRenderData<KxMapLandmarkBuilder::KxMapTextureBuildingBuilder>;

  KxMapLandmarks();
  virtual ~KxMapLandmarks();
  KxMapLandmarks(const KxMapLandmarks&) = delete;
  KxMapLandmarks& operator=(const KxMapLandmarks&) = delete;

  void AddModel(const std::shared_ptr<KxMapLandmarkModel>& model);
  // Moves the models added since the last call into the vertex lists, in
  // order: a model with a texture into the textured list, any other into the
  // plain one, each with its draw range. The tile is not consulted.
  void AssimilateModels(const std::shared_ptr<KxMapTile>& tile);

  // Rendering thread: makes and keeps the render data over the plain (or
  // textured) draw ranges and vertices.
  std::shared_ptr<PlainRenderData>& CreateRenderDataPlain(
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface);
  std::shared_ptr<TexturedRenderData>& CreateRenderDataTex(
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface);
  const std::shared_ptr<PlainRenderData>& GetRenderDataPlain() const { return m_plainRenderData; }
  const std::shared_ptr<TexturedRenderData>& GetRenderDataTex() const { return m_texturedRenderData; }

  // Whether every textured building's texture is done: loaded, or failed
  // (a texture that will never load must not hold the fade for ever). True
  // before the textured render data exist.
  bool IsTextureLoad() const;
  // Advances the fade by dt seconds while animating and the textures are
  // done, at most once per frame number; fading out to 0 ends the animation.
  void UpdateTimer(float dt, uint64_t frame);
  void SetAnimationStatus(bool animating, bool fadingIn);
  // The alpha the set is drawn with, 0 to 1.
  float GetAnimationParam() const { return m_animationParam; }
  // The set fades in (or waits for its textures to) or out.
  bool IsFading() const { return m_animating && (!m_fadingIn || m_animationParam < 1.0f); }

  // The merged buildings, under the set's mutex.
  std::vector<Segment> PlainSegments() const;
  std::vector<Segment> TexturedSegments() const;
  uint32_t PlainVertexCount() const;
  uint32_t TexturedVertexCount() const;

 private:
  std::deque<std::shared_ptr<KxMapLandmarkModel>> m_models;
  std::shared_ptr<std::vector<Segment>> m_plainSegments;
  std::shared_ptr<std::vector<Segment>> m_texturedSegments;
  std::shared_ptr<std::vector<PlainVertex>> m_plainVertices;
  std::shared_ptr<std::vector<TexturedVertex>> m_texturedVertices;
  std::shared_ptr<PlainRenderData> m_plainRenderData;
  std::shared_ptr<TexturedRenderData> m_texturedRenderData;
  mutable std::mutex m_mutex;
  float m_fadeDuration = 0.5f;
  float m_animationParam = 0.0f;
  bool m_fadingIn = false;
  bool m_animating = false;
  uint64_t m_lastFrame = 0;
};
