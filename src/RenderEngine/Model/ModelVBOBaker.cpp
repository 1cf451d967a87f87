/*
 * Carries shape models from placement to drawing: AddModel queues them, Build turns the queue into
 * CPU geometry, and Deliver turns one geometry per call into vertex buffers and remembers the
 * result for alpha changes and removal. One mutex guards the queue, geometry, id and expiry
 * containers, so these steps may run on different threads; the map of delivered models relies on
 * the rendering thread instead. A removed model's delivered entry outlives RemoveModel and goes at
 * the next Deliver.
 */
#include "RenderEngine/Model/ModelVBOBaker.h"

#include <algorithm>
#include <cassert>

#include "RenderEngine/Model/Model.h"
#include "RenderEngine/Model/ModelVBODeliverable.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;

KX_LOG_INIT();
static Kx::Foundation::Topic s_bakerTopic("ModelVBOBaker");

namespace Kx {
namespace openGLMap {

ModelVBOBaker::ModelVBOBaker(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                             const std::shared_ptr<KxMapTextureLoader>& textureLoader)
    : m_textureLoader(textureLoader), m_renderInterface(renderInterface) {
  assert(m_textureLoader && "textureLoader");
}

ModelVBOBaker::~ModelVBOBaker() = default;

void ModelVBOBaker::AddModel(const std::shared_ptr<Model>& model, IKxMapEngine::KxCanvasModel const* const& id) {
  if (!model) {
    KX_LOG(s_bakerTopic, LogLevel_Error) << "Tried to add null model\n";
    return;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bakeQueue.push_back(model);
  m_instances[id] = model;
}

bool ModelVBOBaker::RemoveModel(IKxMapEngine::KxCanvasModel const* const& id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto instance = m_instances.find(id);
  if (instance == m_instances.end()) return false;
  const std::shared_ptr<Model> model = instance->second;
  m_geometries.erase(model);
  // A model removed before its Build is not baked at all.
  const ModelLess less;
  m_bakeQueue.erase(std::remove_if(m_bakeQueue.begin(), m_bakeQueue.end(),
                                   [&](const std::shared_ptr<Model>& queued) {
                                     return !less(queued, model) && !less(model, queued);
                                   }),
                    m_bakeQueue.end());
  m_expired.push_back(model);
  m_instances.erase(instance);
  return true;
}

// Takes no lock, because m_deliverables belongs to the rendering thread. The deliverable's
// segments hold their own copies of the attributes, so model and deliverable are both told.
bool ModelVBOBaker::SetModelAlphaValue(const std::shared_ptr<Model>& model, unsigned char alpha) {
  const auto delivered = m_deliverables.find(model);
  if (delivered == m_deliverables.end()) return false;
  model->SetAlphaValue(alpha);
  delivered->second->ModifyAlphaValue(alpha);
  return true;
}

// The lock is held for the whole bake, so AddModel, RemoveModel and Deliver wait until the queue
// is done.
void ModelVBOBaker::Build() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const std::shared_ptr<Model>& model : m_bakeQueue) GenerateGeometry(model);
  m_bakeQueue.clear();
}

void ModelVBOBaker::GenerateGeometry(const std::shared_ptr<Model>& model) {
  if (!model) {
    KX_LOG(s_bakerTopic, LogLevel_Error) << "Null model in ModelVBOBaker::GenerateGeometry()\n";
    return;
  }
  // A model queued twice before one Build is baked twice, but the second geometry replaces the
  // first.
  m_geometries.insert_or_assign(model, ModelVBOGeometry(model));
}

void ModelVBOBaker::PruneExpiredModels() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const std::shared_ptr<Model>& model : m_expired) m_deliverables.erase(model);
  m_expired.clear();
}

std::shared_ptr<ModelVBODeliverable> ModelVBOBaker::Deliver() {
  // Must come before the lock below, since it takes the same non-recursive mutex. Pruning first
  // also keeps a model that was removed and added again from losing its new deliverable to the old
  // removal.
  PruneExpiredModels();
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_geometries.empty()) return nullptr;
  // Map order, not the order of adding.
  const auto baked = m_geometries.begin();
  auto deliverable = std::make_shared<ModelVBODeliverable>(m_renderInterface, baked->second, m_textureLoader);
  m_deliverables.insert_or_assign(baked->first, deliverable);
  m_geometries.erase(baked);
  return deliverable;
}

}  // namespace openGLMap
}  // namespace Kx
