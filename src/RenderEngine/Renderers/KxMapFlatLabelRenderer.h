#pragma once
// Draws the text lying on the map: the flat labels that follow their roads
// and the point labels, exactly the label instructions the view's culling
// left for the frame. Each label is drawn twice from one vertex range, its
// halo from the halo atlas first, then its text from the glyph atlas. On
// request it also draws the labels' debug bounding boxes. Depth, blending
// and face culling stay as the frame set them.
#include <memory>

#include "RenderEngine/Culling/KxMapCullBasedRenderInstructions.h"

class KxMapCamera;
class KxMapTexture;
template <bool fogActive, bool ATActive>
class KxMapShdrU203;
template <bool fogActive, bool ATActive>
class KxMapShdr4003;

class KxMapFlatLabelRenderer {
 public:
  using LabelMap = KxMapLabelInstructionMap;
  using TextProgram = KxMapShdrU203<false, false>;
  using BoxProgram = KxMapShdr4003<false, false>;

  enum Projection {
    eProjection_Camera = 0,    // flat labels, placed in the world
    eProjection_Identity = 1,  // point labels, whose view matrices lead to clip space
  };

  KxMapFlatLabelRenderer(const std::shared_ptr<TextProgram>& textProgram, const std::shared_ptr<BoxProgram>& boxProgram,
                         bool showBoundingBoxes);

  // Rendering thread. Flat halos, flat texts, point halos, point texts, then
  // the debug boxes when they are shown. A pass whose atlas is missing or
  // still loading draws nothing; the others still draw.
  void Render(const LabelMap& flat, const LabelMap& point, const KxMapCamera& camera,
              const std::shared_ptr<KxMapTexture>& glyphTexture,
              const std::shared_ptr<KxMapTexture>& haloTexture) const;
  // One pass over one map: each buffer bound once, one draw per label, in
  // the halo or the text colour faded by the label's presentation.
  void Render(const LabelMap& labels, const KxMapCamera& camera, const std::shared_ptr<KxMapTexture>& texture,
              bool halo, Projection projection) const;

 private:
  void RenderBoundingBoxes(const LabelMap& labels) const;

  std::shared_ptr<TextProgram> m_textProgram;
  std::shared_ptr<BoxProgram> m_boxProgram;
  bool m_showBoundingBoxes;
};
