/*
 * Turns the render data held by map tiles and annotation builders into lists of draw instructions,
 * keeping only entries whose cull object has a visible presentation. The Generate functions gather
 * render data from render sets or annotation layers, and the helpers look each object up in the
 * presentation map and record its vertex ranges, colours and presentation against the vertex
 * buffer they lie in. Nothing is kept between calls: each call replaces the contents of its
 * output. Visibility is read during the call, so a list matches the presentations as they stood
 * then, and culling that changes them has to come first.
 */
#include "RenderEngine/Culling/KxMapCullBasedRenderInstructions.h"

#include <cassert>
#include <set>
#include <type_traits>

#include "RenderEngine/Builders/KxMap3DModelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapTrafficData.h"

// The four builders must share one vertex type. Changing the type in just one of them stops the
// build here.
static_assert(std::is_same<KxMapBillboardLabelBuilder::VertexType, KxMapLabelVertex>::value, "label vertices");
static_assert(std::is_same<KxMapBillboardIconBuilder::VertexType, KxMapLabelVertex>::value, "icon vertices");
static_assert(std::is_same<KxMapFlatFeatureLabelBuilder::VertexType, KxMapLabelVertex>::value, "flat vertices");
static_assert(std::is_same<KxMap3DModelBuilder::VertexType, KxMapLabelVertex>::value, "model vertices");

// Appends, so sub-instructions keep the order of the calls. The presentation must not be null,
// which is checked only where assertions are compiled in.
void KxMapBillboardLabelRenderInstruction::AddTo(const std::shared_ptr<KxMapCullObjectPresentation>& presentation,
                                                 const BillboardSegment& billboard, const TextInstruction& text) {
  assert(presentation && "cullPresentation");
  m_subInstructions.emplace_back(presentation, std::make_pair(billboard, text));
}

// Orders by the cull object's pointer alone, so two instructions for one object count as equal
// even when their colours or vertex ranges differ. A sorted set then keeps whichever was inserted
// first. The order says nothing about rank or drawing depth and may change from run to run.
bool operator<(const KxMapLabelInstruction& a, const KxMapLabelInstruction& b) {
  assert(a.presentation && b.presentation);
  return a.presentation->CullObjectModel() < b.presentation->CullObjectModel();
}

namespace {

using Tiles = std::set<std::shared_ptr<KxMapTile>>;

// The object's presentation when it is visible, else empty.
std::shared_ptr<KxMapCullObjectPresentation> VisiblePresentation(const KxMapCullPresentationMap& presentations,
                                                                 const std::shared_ptr<KxMapCullObject>& object) {
  if (!object) return nullptr;
  // Looked up with find, so an object without a presentation adds no entry to the map. An unknown
  // object, an empty presentation and a hidden one all give the same empty result.
  auto found = presentations.find(object);
  if (found == presentations.end() || !found->second || !found->second->IsVisible()) return nullptr;
  return found->second;
}

// The tests run left to right, so a null render data or buffer ends the check before it is
// dereferenced. A buffer with no vertices counts as nothing to draw.
template <typename RenderDataPtr>
bool Usable(const RenderDataPtr& renderData) {
  return renderData && renderData->GetVBO() && renderData->GetVBO()->Count() != 0 && renderData->HasSegments();
}

bool Empty(const std::shared_ptr<KxMapRenderSet>& set) { return !set || set->empty(); }

// Walks B, then A unless it is B, each tile once.
template <typename F>
void WalkTwoSets(const std::shared_ptr<KxMapRenderSet>& setA, const std::shared_ptr<KxMapRenderSet>& setB, F&& f) {
  // Shared by both walks, so a tile in both sets is handed over once, with the instructions B
  // holds for it. With tiles 1 and 2 in B and 2 and 3 in A, f gets 1 and 2 from B, then only 3
  // from A.
  Tiles visited;
  auto walk = [&](const std::shared_ptr<KxMapRenderSet>& set) {
    if (Empty(set)) return;
    for (const auto& entry : *set) {
      const auto& tile = entry.second.first;
      if (!tile || !visited.insert(tile).second) continue;
      f(tile, entry.second.second);
    }
  };
  walk(setB);
  // For the same set a second walk would find each tile already visited, so it is left out.
  if (setA != setB) walk(setA);
}

// One instruction of the visible texts of a billboard-label render data;
// empty when none is visible.
std::shared_ptr<KxMapBillboardLabelRenderInstruction> BillboardLabelInstruction(
    const std::shared_ptr<KxMapRenderData<KxMapBillboardLabelBuilder>>& renderData,
    const KxMapCullPresentationMap& presentations) {
  if (!Usable(renderData)) return nullptr;
  const auto& segments = renderData->GetSegments();
  if (!segments.texts) return nullptr;
  auto instruction = std::make_shared<KxMapBillboardLabelRenderInstruction>(renderData->GetVBO());
  for (const auto& text : *segments.texts) {
    const auto presentation = VisiblePresentation(presentations, text.cullObject);
    if (!presentation) continue;
    KxMapBillboardLabelRenderInstruction::TextInstruction entry;
    entry.textFirst = text.textFirst;
    entry.textCount = text.textCount;
    entry.haloFirst = text.haloFirst;
    entry.haloCount = text.haloCount;
    entry.textColor = text.textColor;
    entry.haloColor = text.outlineColor;
    // A negative index means a text without a board. With three boards, index 2 takes the last
    // one, 3 drops the text, and -1 draws the text alone.
    if (text.signIndex >= 0) {
      // A board index outside the boards would be a builder fault: nothing
      // is drawn for it rather than reading past the boards.
      if (!segments.billboards || static_cast<size_t>(text.signIndex) >= segments.billboards->size()) continue;
      const auto& board = (*segments.billboards)[static_cast<size_t>(text.signIndex)];
      // A board without vertices takes its text with it: the pair is skipped as a whole.
      if (board.count == 0) continue;
      instruction->AddTo(presentation, board, entry);
    } else {
      // The default segment stands for "no board", so that sub-instructions have one shape with or
      // without one.
      instruction->AddTo(presentation, KxMapBillboardLabelRenderInstruction::BillboardSegment(), entry);
    }
  }
  // Callers test only the pointer, so an instruction with nothing in it must not be returned.
  if (instruction->SubInstructions().empty()) return nullptr;
  return instruction;
}

using IconRenderData = std::shared_ptr<KxMapRenderData<KxMapBillboardIconBuilder>>;
using IconMap = std::map<eKxMapLayer, IconRenderData>;
// By ascending layer; within a layer in order of arrival.
using IconsByLayer = std::map<eKxMapLayer, std::list<IconRenderData>>;

// Adds the icon render data of the tile's layers that `take` accepts.
template <typename Take>
void CollectIcons(const IconMap& icons, Take take, IconsByLayer& byLayer) {
  // Render data is filed as it comes, null included; GenerateIconInstructions sorts out what can
  // be drawn.
  for (const auto& layer : icons) {
    if (take(layer.first)) byLayer[layer.first].push_back(layer.second);
  }
}

void GenerateIconInstructions(const IconsByLayer& byLayer, const KxMapCullPresentationMap& presentations,
                              KxMapBillboardIconInstructionList& out) {
  out.clear();
  using Instruction = KxMapBillboardIconRenderInstruction;
  for (const auto& layer : byLayer) {
    for (const auto& renderData : layer.second) {
      if (!renderData || !renderData->GetVBO() || !renderData->HasSegments()) continue;
      const auto& segments = renderData->GetSegments();
      if (!segments.texts) continue;
      // One instruction per render data, since its ranges count from the start of that one vertex
      // buffer.
      auto instruction = std::make_shared<Instruction>(renderData->GetVBO());
      for (const auto& text : *segments.texts) {
        const auto presentation = VisiblePresentation(presentations, text.cullObject);
        if (!presentation) continue;
        const bool named = text.iconTextureInfo && !text.iconTextureInfo->iconName.empty();
        const bool inRange = segments.icons && text.iconIndex >= 0 &&
                             static_cast<size_t>(text.iconIndex) < segments.icons->size();
        // Three outcomes. With three icons and a named icon, index 1 draws icon and text, -1 draws
        // the text alone, and 7 draws nothing. Without a name the text is drawn alone whatever the
        // index.
        if (named && inRange) {
          const auto& icon = (*segments.icons)[static_cast<size_t>(text.iconIndex)];
          // An icon without vertices drops its text as well; it does not fall back to text alone.
          if (icon.count == 0) continue;
          instruction->AddTo(presentation, text.iconTextureInfo, icon.first, icon.count, text.textColor,
                             text.textFirst, text.textCount, text.outlineColor, text.haloFirst, text.haloCount);
        } else if (text.iconIndex == -1 || !named) {
          // A text without an icon (or without icon information) is drawn
          // on its own.
          instruction->AddTo(presentation, text.iconTextureInfo, Instruction::kNoIcon, 0, text.textColor,
                             text.textFirst, text.textCount, text.outlineColor, text.haloFirst, text.haloCount);
        }
      }
      if (!instruction->IconInstructions().empty()) out.push_back(instruction);
    }
  }
}

void AddFlatLabelInstruction(const std::shared_ptr<KxMapRenderData<KxMapFlatFeatureLabelBuilder>>& renderData,
                             const KxMapCullPresentationMap& presentations,
                             const std::shared_ptr<std::list<RenderInstruction>>& tileInstructions,
                             KxMapLabelInstructionMap& labels) {
  if (!Usable(renderData)) return;
  // This creates the buffer's entry even if no label turns out visible, so readers of the map must
  // expect empty sets.
  auto& set = labels[renderData->GetVBO()];
  if (!tileInstructions) return;
  // Once per camera that sees the tile; the set keeps one entry per object.
  for (size_t n = tileInstructions->size(); n > 0; --n) {
    // Passes after the first insert the same objects again and change nothing: three cameras give
    // the same set as one. A tile with an empty instruction list adds no labels.
    for (const auto& segment : renderData->GetSegments()) {
      if (!segment) continue;
      const auto presentation = VisiblePresentation(presentations, segment->cullObject);
      if (!presentation) continue;
      // If two segments share a cull object, the first one's colours and range stay and the later
      // insert is ignored.
      set.insert(KxMapLabelInstruction{presentation, segment->textColor, segment->outlineColor, segment->first,
                                       segment->count});
    }
  }
}

}  // namespace

void GenerateBillboardRenderInstructions(const std::shared_ptr<KxMapRenderSet>& setA,
                                         const std::shared_ptr<KxMapRenderSet>& setB,
                                         const KxMapCullPresentationMap& presentations,
                                         KxMapBillboardLabelInstructionList& out) {
  out.clear();
  // Tiles of setB come first in the list, then those found only in setA.
  WalkTwoSets(setA, setB, [&](const std::shared_ptr<KxMapTile>& tile, const auto&) {
    auto instruction = BillboardLabelInstruction(tile->GetBillboardLabelRenderData(), presentations);
    if (instruction) out.push_back(instruction);
  });
}

void GenerateBillboardLabelAnnotationInstructions(const KxMapCullPresentationMap& presentations,
                                                  const KxMapAnnotationBillboardLabelLayers& labels,
                                                  KxMapBillboardLabelInstructionList& out) {
  out.clear();
  for (const auto& layer : labels) {
    for (const auto& builder : layer.second) {
      if (!builder) continue;
      auto instruction = BillboardLabelInstruction(builder->GetRenderData(), presentations);
      if (instruction) out.push_back(instruction);
    }
  }
}

void GenerateTextIconRenderInstructions(const std::shared_ptr<KxMapRenderSet>& set,
                                        const KxMapCullPresentationMap& presentations,
                                        KxMapBillboardIconInstructionList& out) {
  // Gathered over all tiles before anything is generated, so layers stay in order across tiles. If
  // tile 1 has layers 2 and 5 and tile 2 has layer 2, the output runs layer 2 of tile 1, layer 2
  // of tile 2, layer 5 of tile 1.
  IconsByLayer byLayer;
  if (!Empty(set)) {
    for (const auto& entry : *set) {
      if (!entry.second.first) continue;
      CollectIcons(entry.second.first->GetTextIconRenderData(), [](eKxMapLayer) { return true; }, byLayer);
    }
  }
  // Called for an empty set too, because this is where the old instructions are cleared.
  GenerateIconInstructions(byLayer, presentations, out);
}

void GenerateIncidentIconRenderInstructions(const std::shared_ptr<KxMapRenderSet>& incidentSet,
                                            const std::shared_ptr<KxMapRenderSet>& roadSet,
                                            const std::shared_ptr<KxMapRenderSet>& vectorSet,
                                            const KxMapCullPresentationMap& presentations,
                                            KxMapBillboardIconInstructionList& out) {
  IconsByLayer byLayer;
  if (!Empty(incidentSet)) {
    for (const auto& entry : *incidentSet) {
      if (entry.second.first)
        CollectIcons(entry.second.first->GetAnnotationIconRenderData(), &KxMapTrafficData::IsIconLayer, byLayer);
    }
  }
  // The icons of the tiles' own annotation source are placed over every tile
  // of the scene, whether its traffic is drawn or not: drawn there too.
  WalkTwoSets(roadSet, vectorSet, [&](const std::shared_ptr<KxMapTile>& tile, const auto&) {
    // The exact opposite of the test used for the incident set. A tile in both places therefore
    // gives each of its layers once; loosening either test would draw icons twice.
    CollectIcons(tile->GetAnnotationIconRenderData(),
                 [](eKxMapLayer layer) { return !KxMapTrafficData::IsIconLayer(layer); }, byLayer);
  });
  GenerateIconInstructions(byLayer, presentations, out);
}

void GenerateFlatLabelRenderInstructions(const std::shared_ptr<KxMapRenderSet>& setA,
                                         const std::shared_ptr<KxMapRenderSet>& setB,
                                         const KxMapCullPresentationMap& presentations,
                                         KxMapCullRenderInstructions& instructions) {
  // Both maps are cleared here because AddFlatLabelInstruction only adds to them.
  instructions.m_flatLabelInstructions.clear();
  instructions.m_flatPointLabelInstructions.clear();
  WalkTwoSets(setA, setB, [&](const std::shared_ptr<KxMapTile>& tile, const auto& tileInstructions) {
    AddFlatLabelInstruction(tile->GetFlatLabelRenderData(), presentations, tileInstructions,
                            instructions.m_flatLabelInstructions);
    AddFlatLabelInstruction(tile->GetPointLabelRenderData(), presentations, tileInstructions,
                            instructions.m_flatPointLabelInstructions);
  });
}

void GenerateModelRenderInstructions(const KxMapCullPresentationMap& presentations,
                                     const KxMapAnnotationModelLayers& models, bool showVehicleLayer,
                                     KxMapModelInstructionList& out) {
  out.clear();
  for (const auto& layer : models) {
    // The switch affects the vehicle layer alone; models in other layers are drawn whatever its
    // value.
    if (layer.first == eKxMapLayer_Vehicle && !showVehicleLayer) continue;
    for (const auto& model : layer.second) {
      if (!model) continue;
      const auto presentation = VisiblePresentation(presentations, model->GetCullObject());
      const auto& renderData = model->GetRenderData();
      if (!presentation || !Usable(renderData)) continue;
      const auto& texture = renderData->GetSegments().texture;
      // A model whose texture has not loaded is left out of this list, and can appear only in one
      // generated after loading.
      if (!texture || !texture->IsLoaded()) continue;
      out.push_back(std::make_shared<KxMapModelRenderInstruction>(renderData->GetVBO(), presentation, texture));
    }
  }
}
