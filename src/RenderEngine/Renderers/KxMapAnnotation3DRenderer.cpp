/*
 * Draws textured map icons from one sorted list under a single bound program. The public Render
 * turns the fog bit and the alpha-test decision into one of four program variants; RenderWith
 * binds that one, stores the threshold where it applies and calls the template Render. There the
 * depth state is set, the drawable annotations of the layers are gathered into entries, sorted,
 * and passed one by one to DrawOne. Depth writes are off meanwhile, so among the icons themselves
 * the sort order decides which covers which.
 */
#include "RenderEngine/Renderers/KxMapAnnotation3DRenderer.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <vector>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapCullRank.h"
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"
#include "RenderEngine/Renderers/KxMapIconTextureScope.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapShdrHelper.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "RenderInterface/RenderInterface.h"

namespace {

// The largest projected tetragon-centre depth of its presentation; without
// tetragon bounds, nearest of all.
float DepthKey(const std::shared_ptr<KxMapAnnotation3D>& annotation) {
  const auto& presentation = annotation->CullPresentation();
  // Perspective views sort by descending depth, so the lowest float puts such an icon at the end
  // of the list, drawn over the others.
  if (!presentation || presentation->TetragonBounds().empty()) return std::numeric_limits<float>::lowest();
  // Starting from the first centre is valid because the empty case has already returned. Centres
  // at 0.2, 0.7 and 0.5 give the key 0.7, so an icon with several tetragons sorts by its farthest
  // one.
  float key = presentation->TetragonBounds().front().center[2];
  for (const auto& tetragon : presentation->TetragonBounds()) key = std::max(key, tetragon.center[2]);
  return key;
}

// Entries dereference the cull object model and DrawOne the presentation, both unchecked, so both
// are tested here.
bool Drawable(const std::shared_ptr<KxMapAnnotation3D>& annotation) {
  if (!annotation) return false;
  const auto& presentation = annotation->CullPresentation();
  return presentation && presentation->IsVisible() && presentation->CullObjectModel();
}

template <class Program>
void DrawOne(Program& program, const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
             const std::shared_ptr<KxMapAnnotation3D>& annotation, const std::shared_ptr<KxMapTexture>& texture) {
  // Vertices are checked only now, not in Drawable: an annotation without them still takes a place
  // in the sort but draws nothing.
  const auto& vbo = annotation->GetVBO();
  if (!vbo || vbo->Count() == 0) return;
  vbo->Bake();
  program.SetBufferObject(vbo->GetGpuBuffer());
  const auto& presentation = annotation->CullPresentation();
  program.SetModelView(presentation->ViewMatrix());
  // Despite its name the value serves as alpha, so a larger one is more opaque: 1.0 gives 255, and
  // 0.5 gives 127.5, cut to 127. It must stay within 0 to 1, since converting a float that does
  // not fit uint8_t is undefined.
  program.SetColor(KxMapColor(255, 255, 255, static_cast<uint8_t>(presentation->Transparency() * 255.0f)));
  KxMapIconTextureScope scope(texture, annotation->GetIconTextureInfo().get());
  KxMapShdrHelper::SetTexture(texture, renderInterface, program.GetParams(), 0, true);
  program.DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleStrip, 0, vbo->Count());
}

template <bool fog, bool alphaTest>
void RenderWith(const KxMapAnnotation3DRenderer& renderer, const std::shared_ptr<KxMapShdrU203<fog, alphaTest>>& program,
                float threshold, const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                const KxMapAnnotation3DLayers& layers, const KxMapCamera& camera, bool vehicleShown,
                bool rendering2D) {
  // When the pack lacks the chosen variant the pass ends here, before the depth state is touched.
  if (!program) return;
  KxMapUse<KxMapShdrU203<fog, alphaTest>> use(program);
  // Compiled only for the alpha-test variants; the others receive the threshold but ignore it. It
  // has to be stored before the draws that use it.
  if constexpr (alphaTest) program->m_alphaTest.m_value = threshold;
  renderer.Render(program, renderInterface, layers, camera, vehicleShown, rendering2D);
}

}  // namespace

KxMapAnnotation3DRenderer::KxMapAnnotation3DRenderer(const KxMapConfHandle<double>& alphaTestValue)
    : m_alphaTestValue(alphaTestValue) {
  // The assert vanishes in builds with NDEBUG; there an empty handle reads as threshold 0 through
  // GetOr in Render.
  assert(m_alphaTestValue && "m_alphaTestValue");
}

void KxMapAnnotation3DRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                       const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                       const KxMapAnnotation3DLayers& layers, const KxMapCamera& camera,
                                       bool vehicleShown, bool rendering2D) const {
  if (!shaderPack) return;
  const uint32_t mode = shaderPack->GetMode();
  const float threshold = static_cast<float>(m_alphaTestValue.GetOr(0.0));
  const bool test = shaderPack->UsesAlphaTest(m_alphaTestValue);
  // Fog and alpha test are independent, which gives four sets. Each holds its own program type, so
  // the choice is spelled out as branches.
  if (mode & KxMapShaderPack::eMode_Fog) {
    if (test) {
      RenderWith(*this, shaderPack->m_alphaTestFog.m_U203, threshold, renderInterface, layers, camera, vehicleShown,
                 rendering2D);
    } else {
      RenderWith(*this, shaderPack->m_fog.m_U203, threshold, renderInterface, layers, camera, vehicleShown,
                 rendering2D);
    }
  } else if (test) {
    RenderWith(*this, shaderPack->m_alphaTest.m_U203, threshold, renderInterface, layers, camera, vehicleShown,
               rendering2D);
  } else {
    RenderWith(*this, shaderPack->m_plain.m_U203, threshold, renderInterface, layers, camera, vehicleShown,
               rendering2D);
  }
}

template <class Program>
void KxMapAnnotation3DRenderer::Render(const std::shared_ptr<Program>& program,
                                       const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                       const KxMapAnnotation3DLayers& layers, const KxMapCamera& camera,
                                       bool vehicleShown, bool rendering2D) const {
  if (!program || !renderInterface) return;
  program->SetProjection(*camera.GetProjectionMatrixPtr());
  renderInterface->EnableDepthBufferTest(true);
  // An icon lying exactly at the stored depth still passes: 0.4 against 0.4 draws.
  renderInterface->SetDepthBufferFunction(Kx::Graphics::eCompareFunction_LessEqual);
  // With writes on, a quad would also store depth under its transparent parts and could cut holes
  // in icons drawn after it.
  renderInterface->EnableDepthBufferWrite(false);

  // What is drawn over what follows from the annotations, never from where
  // they happen to lie in memory: flat, layer by layer; in perspective, far
  // to near. Within a layer, or at one depth, the one the placement ranks
  // first is drawn last, on top.
  const KxMapCullRank rank(camera.GetOrigin().Raw()[0]);
  // Keeps the sort keys, computed once per annotation and not again in each comparison. The two
  // pointers refer into the caller's layers, which must stay unchanged until the last draw.
  struct Entry {
    eKxMapLayer layer;
    float depth;
    KxMapCullRank::Standing standing;
    const std::shared_ptr<KxMapAnnotation3D>* annotation;
    const std::shared_ptr<KxMapTexture>* texture;
  };
  std::vector<Entry> entries;
  for (const auto& layer : layers) {
    if (layer.first == eKxMapLayer_Vehicle && !vehicleShown) continue;
    for (const auto& group : layer.second) {
      const std::shared_ptr<KxMapTexture>& texture = group.first;
      // The texture is shared by the whole group, so one that has not loaded leaves out all its
      // annotations for this frame.
      if (!texture || !texture->IsLoaded()) continue;
      for (const std::shared_ptr<KxMapAnnotation3D>& annotation : group.second) {
        if (!Drawable(annotation)) continue;
        // Flat views never compare depth, so the key is a constant 0 there and the tetragons are
        // not walked.
        entries.push_back(Entry{layer.first, rendering2D ? 0.0f : DepthKey(annotation),
                                rank.StandingOf(*annotation->CullPresentation()->CullObjectModel()), &annotation,
                                &texture});
      }
    }
  }
  // Flat, layer 2 draws before layer 6 whatever their depths; in perspective, depth 0.9 draws
  // before 0.4 whatever their layers. The last comparison is reversed on purpose: the smaller
  // standing goes to the end and so lands on top.
  std::sort(entries.begin(), entries.end(), [rendering2D](const Entry& a, const Entry& b) {
    if (rendering2D && a.layer != b.layer) return a.layer < b.layer;
    if (!rendering2D && a.depth != b.depth) return a.depth > b.depth;
    return b.standing < a.standing;
  });
  for (const Entry& entry : entries) DrawOne(*program, renderInterface, *entry.annotation, *entry.texture);

  // These are fixed values, not the state found on entry: a caller that needs the depth test
  // afterwards has to switch it on again.
  renderInterface->EnableDepthBufferTest(false);
  renderInterface->EnableDepthBufferWrite(true);
}

// Instantiates the template Render for one program variant. The four uses below match the four
// that RenderWith can be called with.
#define KX_ANNOTATION_3D_RENDER(fog, alphaTest)                                                                      \
  template void KxMapAnnotation3DRenderer::Render(const std::shared_ptr<KxMapShdrU203<fog, alphaTest>>&,               \
                                                  const std::shared_ptr<Kx::Graphics::RenderInterface>&,               \
                                                  const KxMapAnnotation3DLayers&, const KxMapCamera&, bool, bool) const;
KX_ANNOTATION_3D_RENDER(false, false)
KX_ANNOTATION_3D_RENDER(false, true)
KX_ANNOTATION_3D_RENDER(true, false)
KX_ANNOTATION_3D_RENDER(true, true)
#undef KX_ANNOTATION_3D_RENDER
