/*
 * Collects the building models of a landmark block, merges them into one plain and one textured
 * vertex list, and runs the fade they are drawn with. Models wait in a queue until
 * AssimilateModels sorts them by whether they have a texture. Render data made afterwards share
 * those same lists rather than copies of them, and the textured one also decides when the fade may
 * start to move.
 */
#include "RenderEngine/Proxy/KxMapLandmarks.h"

#include <algorithm>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Model/KxMapLandmarkModel.h"

// All four lists exist from the start, so assimilation, the render data and the getters
// dereference them without a null check.
KxMapLandmarks::KxMapLandmarks()
    : m_plainSegments(std::make_shared<std::vector<Segment>>()),
      m_texturedSegments(std::make_shared<std::vector<Segment>>()),
      m_plainVertices(std::make_shared<std::vector<PlainVertex>>()),
      m_texturedVertices(std::make_shared<std::vector<TexturedVertex>>()) {}

KxMapLandmarks::~KxMapLandmarks() = default;

void KxMapLandmarks::AddModel(const std::shared_ptr<KxMapLandmarkModel>& model) {
  // A null model is dropped here because AssimilateModels dereferences every queued one.
  if (model) m_models.push_back(model);
}

namespace {

// Appends the model's vertices of one layout and its draw range.
template <typename V>
void Append(KxMapLandmarkModel& model, std::vector<KxMapLandmarkBuilder::Segment>& segments,
            const std::shared_ptr<std::vector<V>>& vertices) {
  // The size before the move is where this model's range starts: with 120 vertices in the list and
  // 36 added, the segment is first 120, count 36.
  const uint32_t first = static_cast<uint32_t>(vertices->size());
  model.MoveToBuffer(vertices);
  segments.push_back(KxMapLandmarkBuilder::Segment{first, static_cast<uint32_t>(vertices->size()) - first,
                                                   model.GetPosition(), model.GetTexture()});
}

}  // namespace

void KxMapLandmarks::AssimilateModels(const std::shared_ptr<KxMapTile>&) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const std::shared_ptr<KxMapLandmarkModel>& model : m_models) {
    if (model->GetTexture())
      Append(*model, *m_texturedSegments, m_texturedVertices);
    else
      Append(*model, *m_plainSegments, m_plainVertices);
  }
  // Without this a second call would append the same buildings again.
  m_models.clear();
}

std::shared_ptr<KxMapLandmarks::PlainRenderData>& KxMapLandmarks::CreateRenderDataPlain(
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) {
  // Each call replaces the render data kept before; the new object shares the lists, not a copy.
  m_plainRenderData =
      std::make_shared<PlainRenderData>(renderInterface, m_plainSegments, m_plainVertices, KxMapGpuCopy::Keep);
  return m_plainRenderData;
}

std::shared_ptr<KxMapLandmarks::TexturedRenderData>& KxMapLandmarks::CreateRenderDataTex(
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) {
  m_texturedRenderData =
      std::make_shared<TexturedRenderData>(renderInterface, m_texturedSegments, m_texturedVertices, KxMapGpuCopy::Keep);
  return m_texturedRenderData;
}

bool KxMapLandmarks::IsTextureLoad() const {
  if (!m_texturedRenderData) return true;
  const std::vector<Segment>& segments = m_texturedRenderData->GetSegments();
  // A segment without a texture object counts as not done, while an empty list counts as done.
  return std::all_of(segments.begin(), segments.end(), [](const Segment& segment) {
    return segment.texture && (segment.texture->IsLoaded() || segment.texture->Failed());
  });
}

void KxMapLandmarks::UpdateTimer(float dt, uint64_t frame) {
  // While textures are still loading the frame is not noted and no time accrues, so the fade
  // starts from its present alpha once they are done.
  if (!m_animating || frame == m_lastFrame || !IsTextureLoad()) return;
  m_lastFrame = frame;
  if (m_fadingIn) {
    // With the duration of 0.5 s, a dt of 0.1 s moves the alpha by 0.2, so a full fade takes five
    // such frames.
    m_animationParam += dt / m_fadeDuration;
  } else {
    m_animationParam -= dt / m_fadeDuration;
    // Only fading out clears the flag; after a fade-in it stays set, and IsFading tells the end by
    // the alpha reaching 1.
    if (m_animationParam <= 0.0f) m_animating = false;
  }
  m_animationParam = std::min(1.0f, std::max(0.0f, m_animationParam));
}

void KxMapLandmarks::SetAnimationStatus(bool animating, bool fadingIn) {
  // The alpha is left as it is, so a fade reversed halfway carries on from there without a jump.
  m_animating = animating;
  m_fadingIn = fadingIn;
}

std::vector<KxMapLandmarks::Segment> KxMapLandmarks::PlainSegments() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A copy is returned, so the caller can walk it after the lock is gone while a worker appends
  // more.
  return *m_plainSegments;
}

std::vector<KxMapLandmarks::Segment> KxMapLandmarks::TexturedSegments() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return *m_texturedSegments;
}

uint32_t KxMapLandmarks::PlainVertexCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<uint32_t>(m_plainVertices->size());
}

uint32_t KxMapLandmarks::TexturedVertexCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<uint32_t>(m_texturedVertices->size());
}
