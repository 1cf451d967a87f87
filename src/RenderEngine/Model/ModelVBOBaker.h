#pragma once
// The shape models of one view on their way to the GPU. Models placed on the
// view wait in a queue; the view's Build bakes them into CPU geometry; each
// frame's Update delivers at most one baked model as vertex buffers, so that
// buffer creation spreads over frames. Removal and transparency changes come
// from the view's queued calls on the rendering thread.
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Model/ModelVBOGeometry.h"

class KxMapTextureLoader;

namespace Kx {
namespace Graphics {
class RenderInterface;
}

namespace openGLMap {

class Model;
class ModelVBODeliverable;

class ModelVBOBaker {
 public:
  // The texture loader must exist.
  ModelVBOBaker(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                const std::shared_ptr<KxMapTextureLoader>& textureLoader);
  ~ModelVBOBaker();
  ModelVBOBaker(const ModelVBOBaker&) = delete;
  ModelVBOBaker& operator=(const ModelVBOBaker&) = delete;

  // Queues the model for baking and shows it under the id (a model placed
  // again is baked again).
  void AddModel(const std::shared_ptr<Model>& model, IKxMapEngine::KxCanvasModel const* const& id);
  // Takes the id's model off the view, with every other placement of the same
  // model: never baked or delivered if it was still waiting, released at
  // the next delivery if it was on the GPU. False for an unknown id.
  bool RemoveModel(IKxMapEngine::KxCanvasModel const* const& id);
  // Rendering thread. The new alpha of a delivered model; false (and no
  // change) before its delivery.
  bool SetModelAlphaValue(const std::shared_ptr<Model>& model, unsigned char alpha);

  // Build thread: bakes every queued model.
  void Build();
  // Rendering thread, once a frame: releases removed models, then makes the
  // GPU form of one baked model; empty when none waits.
  std::shared_ptr<ModelVBODeliverable> Deliver();

 private:
  // One model is one key, whichever copy of its pointer is used.
  using ModelLess = std::owner_less<std::shared_ptr<Model>>;

  void GenerateGeometry(const std::shared_ptr<Model>& model);  // m_mutex held
  void PruneExpiredModels();

  std::mutex m_mutex;
  std::shared_ptr<KxMapTextureLoader> m_textureLoader;
  std::map<std::shared_ptr<Model>, ModelVBOGeometry, ModelLess> m_geometries;
  // Written and read on the rendering thread only.
  std::map<std::shared_ptr<Model>, std::shared_ptr<ModelVBODeliverable>, ModelLess> m_deliverables;
  std::map<IKxMapEngine::KxCanvasModel const*, std::shared_ptr<Model>> m_instances;
  std::deque<std::shared_ptr<Model>> m_bakeQueue;
  std::deque<std::shared_ptr<Model>> m_expired;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};

}  // namespace openGLMap
}  // namespace Kx
