#pragma once
// The hand-over from a view's label placement to its renderers for one
// frame: which built label, icon and model geometry to draw, and how. A new
// one is made every frame; the renderers only read it.
#include "RenderEngine/Culling/KxMapCullBasedRenderInstructions.h"

class KxMapCullRenderInstructions {
 public:
  using BillboardLabelList = KxMapBillboardLabelInstructionList;
  using BillboardIconList = KxMapBillboardIconInstructionList;
  using ModelList = KxMapModelInstructionList;
  using LabelMap = KxMapLabelInstructionMap;

  KxMapCullRenderInstructions() = default;
  // Releases the models first, then the label maps, then the lists in
  // reverse order.
  ~KxMapCullRenderInstructions() {
    m_modelInstructions.clear();
    m_flatPointLabelInstructions.clear();
    m_flatLabelInstructions.clear();
    m_incidentIconInstructions.clear();
    m_textIconInstructions.clear();
    m_billboardLabelInstructions.clear();
    m_billboardLabelAnnotationInstructions.clear();
  }
  KxMapCullRenderInstructions(const KxMapCullRenderInstructions&) = delete;
  KxMapCullRenderInstructions& operator=(const KxMapCullRenderInstructions&) = delete;

  const BillboardLabelList& BillboardLabelAnnotationInstructions() const {
    return m_billboardLabelAnnotationInstructions;
  }
  const BillboardLabelList& BillboardLabelRenderInstructions() const { return m_billboardLabelInstructions; }
  const BillboardIconList& TextIconRenderInstructions() const { return m_textIconInstructions; }
  const BillboardIconList& IncidentIconRenderInstructions() const { return m_incidentIconInstructions; }
  const LabelMap& FlatLabelRenderInstructions() const { return m_flatLabelInstructions; }
  const LabelMap& FlatPointLabelRenderInstructions() const { return m_flatPointLabelInstructions; }
  const ModelList& ModelRenderInstructions() const { return m_modelInstructions; }

  BillboardLabelList m_billboardLabelAnnotationInstructions;  // the host's billboard-label annotations
  BillboardLabelList m_billboardLabelInstructions;            // tiles' 3D labels
  BillboardIconList m_textIconInstructions;                   // vector tiles' icons with text
  BillboardIconList m_incidentIconInstructions;               // traffic incident icons
  LabelMap m_flatLabelInstructions;                           // labels lying along their lines
  LabelMap m_flatPointLabelInstructions;                      // point labels, in screen space
  ModelList m_modelInstructions;                              // model annotations
};
