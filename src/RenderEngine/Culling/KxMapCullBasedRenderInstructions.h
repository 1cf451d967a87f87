#pragma once
// What a view's label placement tells its label, icon and model renderers
// to draw in one frame, and the functions that derive it from the frame's
// culling: for every built label, icon or model whose cull object has a
// visible presentation, the vertex range to draw, the presentation that
// places and fades it, and its colours. Pieces without a visible
// presentation give nothing. Built and read on the rendering thread.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Overlays/KxMapAnnotationLayers.h"
#include "RenderEngine/Culling/KxMapCullObjectKey.h"

class KxMapCullObject;
class KxMapCullObjectPresentation;
class KxMapCullRenderInstructions;
class KxMapTexture;

// Every label, icon and model buffer: two 16-bit texture coordinates and
// three position components per vertex.
using KxMapLabelVertex = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
using KxMapLabelVBO = KxMapVBO<KxMapLabelVertex>;
// A view's cull objects with their presentations, in walking order.
using KxMapCullPresentationMap =
    std::map<KxMapCullObjectKey, std::shared_ptr<KxMapCullObjectPresentation>, KxMapCullObjectKey::Less>;

// The billboard labels drawn from one vertex buffer.
class KxMapBillboardLabelRenderInstruction {
 public:
  struct TextInstruction {
    uint32_t textFirst = 0;
    uint32_t textCount = 0;
    uint32_t haloFirst = 0;
    uint32_t haloCount = 0;
    KxMapColor textColor;
    KxMapColor haloColor;
  };
  using BillboardSegment = KxMapBillboardLabelBuilder::BillboardSegment;
  using SubInstruction =
      std::pair<std::shared_ptr<KxMapCullObjectPresentation>, std::pair<BillboardSegment, TextInstruction>>;

  explicit KxMapBillboardLabelRenderInstruction(const std::shared_ptr<KxMapLabelVBO>& vbo) : m_vbo(vbo) {}
  const std::shared_ptr<KxMapLabelVBO>& VBO() const { return m_vbo; }
  const std::list<SubInstruction>& SubInstructions() const { return m_subInstructions; }
  // A sign board with an empty icon name stands for no board.
  void AddTo(const std::shared_ptr<KxMapCullObjectPresentation>& presentation, const BillboardSegment& billboard,
             const TextInstruction& text);

 private:
  std::shared_ptr<KxMapLabelVBO> m_vbo;
  std::list<SubInstruction> m_subInstructions;
};

// The icons and their texts drawn from one vertex buffer.
class KxMapBillboardIconRenderInstruction {
 public:
  using IconTextureInfo = KxMapBillboardIconBuilder::IconTextureInfo;
  // No icon to draw.
  static constexpr uint32_t kNoIcon = 0xFFFFFFFFu;

  struct IconInstruction {
    IconInstruction(const std::shared_ptr<KxMapCullObjectPresentation>& presentation,
                    const std::shared_ptr<IconTextureInfo>& iconTextureInfo, uint32_t iconFirst, uint32_t iconCount,
                    const KxMapColor& textColor, uint32_t textFirst, uint32_t textCount, const KxMapColor& haloColor,
                    uint32_t haloFirst, uint32_t haloCount)
        : presentation(presentation),
          iconTextureInfo(iconTextureInfo),
          iconFirst(iconFirst),
          iconCount(iconCount),
          textColor(textColor),
          textFirst(textFirst),
          textCount(textCount),
          haloColor(haloColor),
          haloFirst(haloFirst),
          haloCount(haloCount) {}

    std::shared_ptr<KxMapCullObjectPresentation> presentation;
    std::shared_ptr<IconTextureInfo> iconTextureInfo;
    uint32_t iconFirst;  // kNoIcon when the entry has no icon
    uint32_t iconCount;
    KxMapColor textColor;
    uint32_t textFirst;
    uint32_t textCount;
    KxMapColor haloColor;
    uint32_t haloFirst;
    uint32_t haloCount;
  };

  explicit KxMapBillboardIconRenderInstruction(const std::shared_ptr<KxMapLabelVBO>& vbo) : m_vbo(vbo) {}
  const std::shared_ptr<KxMapLabelVBO>& VBO() const { return m_vbo; }
  const std::list<IconInstruction>& IconInstructions() const { return m_iconInstructions; }
  void AddTo(const std::shared_ptr<KxMapCullObjectPresentation>& presentation,
             const std::shared_ptr<IconTextureInfo>& iconTextureInfo, uint32_t iconFirst, uint32_t iconCount,
             const KxMapColor& textColor, uint32_t textFirst, uint32_t textCount, const KxMapColor& haloColor,
             uint32_t haloFirst, uint32_t haloCount) {
    m_iconInstructions.emplace_back(presentation, iconTextureInfo, iconFirst, iconCount, textColor, textFirst,
                                    textCount, haloColor, haloFirst, haloCount);
  }

 private:
  std::shared_ptr<KxMapLabelVBO> m_vbo;
  std::list<IconInstruction> m_iconInstructions;
};

// One flat or point label; its text and halo share the vertex range.
struct KxMapLabelInstruction {
  std::shared_ptr<KxMapCullObjectPresentation> presentation;
  KxMapColor textColor;
  KxMapColor haloColor;
  uint32_t first = 0;
  uint32_t count = 0;
};
// By cull object identity: a set keeps one instruction per object.
bool operator<(const KxMapLabelInstruction& a, const KxMapLabelInstruction& b);

// One model annotation.
class KxMapModelRenderInstruction {
 public:
  KxMapModelRenderInstruction(const std::shared_ptr<KxMapLabelVBO>& vbo,
                              const std::shared_ptr<KxMapCullObjectPresentation>& presentation,
                              const std::shared_ptr<KxMapTexture>& texture)
      : m_vbo(vbo), m_presentation(presentation), m_texture(texture) {}
  const std::shared_ptr<KxMapLabelVBO>& VBO() const { return m_vbo; }
  const std::shared_ptr<KxMapCullObjectPresentation>& Presentation() const { return m_presentation; }
  const std::shared_ptr<KxMapTexture>& Texture() const { return m_texture; }

 private:
  std::shared_ptr<KxMapLabelVBO> m_vbo;
  std::shared_ptr<KxMapCullObjectPresentation> m_presentation;
  std::shared_ptr<KxMapTexture> m_texture;
};

using KxMapBillboardLabelInstructionList = std::list<std::shared_ptr<KxMapBillboardLabelRenderInstruction>>;
using KxMapBillboardIconInstructionList = std::list<std::shared_ptr<KxMapBillboardIconRenderInstruction>>;
using KxMapModelInstructionList = std::list<std::shared_ptr<KxMapModelRenderInstruction>>;
using KxMapLabelInstructionMap = std::map<std::shared_ptr<KxMapLabelVBO>, std::set<KxMapLabelInstruction>>;

// The generators. Each empties its output first. Where two render sets are
// given, the second (the always-loaded set) is walked first unless both are
// the same, and a tile in both counts once, where it is first met.

// Tiles' billboard labels, one instruction per tile with visible labels.
void GenerateBillboardRenderInstructions(const std::shared_ptr<KxMapRenderSet>& setA,
                                         const std::shared_ptr<KxMapRenderSet>& setB,
                                         const KxMapCullPresentationMap& presentations,
                                         KxMapBillboardLabelInstructionList& out);
// The host's billboard labels by ascending layer; builds their geometry
// once their glyphs are loaded.
void GenerateBillboardLabelAnnotationInstructions(const KxMapCullPresentationMap& presentations,
                                                  const KxMapAnnotationBillboardLabelLayers& labels,
                                                  KxMapBillboardLabelInstructionList& out);
// Vector tiles' icons with text, by ascending layer, then tile.
void GenerateTextIconRenderInstructions(const std::shared_ptr<KxMapRenderSet>& set,
                                        const KxMapCullPresentationMap& presentations,
                                        KxMapBillboardIconInstructionList& out);
// The icons of the tiles' annotation data, by ascending layer, then tile:
// those of the traffic layers (2, 3 and 4) on the tiles of `incidentSet`,
// where traffic incidents are drawn (empty when they are not), the others,
// from the host's annotation source, on every tile of the scene's two sets.
void GenerateIncidentIconRenderInstructions(const std::shared_ptr<KxMapRenderSet>& incidentSet,
                                            const std::shared_ptr<KxMapRenderSet>& roadSet,
                                            const std::shared_ptr<KxMapRenderSet>& vectorSet,
                                            const KxMapCullPresentationMap& presentations,
                                            KxMapBillboardIconInstructionList& out);
// Line and point labels into the two label maps of the instructions.
void GenerateFlatLabelRenderInstructions(const std::shared_ptr<KxMapRenderSet>& setA,
                                         const std::shared_ptr<KxMapRenderSet>& setB,
                                         const KxMapCullPresentationMap& presentations,
                                         KxMapCullRenderInstructions& instructions);
// Model annotations with a loaded texture, by ascending layer; the vehicle
// layer only when showVehicleLayer.
void GenerateModelRenderInstructions(const KxMapCullPresentationMap& presentations,
                                     const KxMapAnnotationModelLayers& models, bool showVehicleLayer,
                                     KxMapModelInstructionList& out);
