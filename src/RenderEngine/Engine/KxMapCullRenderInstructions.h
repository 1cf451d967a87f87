#pragma once
// The hand-over from a view's label placement to its renderers for one
// frame: which built label, icon and model geometry to draw, and how.
#include <list>
#include <memory>

class KxMapBillboardIconRenderInstruction;
class KxMapBillboardLabelRenderInstruction;
class KxMapModelRenderInstruction;

class KxMapCullRenderInstructions {
 public:
  using BillboardLabelList = std::list<std::shared_ptr<KxMapBillboardLabelRenderInstruction>>;
  using BillboardIconList = std::list<std::shared_ptr<KxMapBillboardIconRenderInstruction>>;
  using ModelList = std::list<std::shared_ptr<KxMapModelRenderInstruction>>;

  BillboardLabelList m_billboardLabelAnnotationInstructions;  // the host's billboard-label annotations
  BillboardLabelList m_billboardLabelInstructions;            // tiles' 3D labels
  BillboardIconList m_textIconInstructions;                   // vector tiles' icons with text
  BillboardIconList m_incidentIconInstructions;               // traffic incident icons
  ModelList m_modelInstructions;                              // model annotations
};
