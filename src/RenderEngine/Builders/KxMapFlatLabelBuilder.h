#pragma once
// The render package that builds a tile's line labels, the road names laid
// along their roads, from the tile's parked build data. Each label is built
// once per reading direction into the same vertex list, each copy with a
// cull object of its own range of on-screen angles, so that culling shows
// the copy that reads upright: right and left by default, also up and down
// with "label_four_ways", and an upright pair for the perspective view when
// vertical labels are enabled.
#include <utility>

#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"

class KxMapFlatLabelBuilder : public KxMapFlatFeatureLabelBuilder {
 public:
  // Built for the tile's requested text zoom level; builds at once when the
  // glyphs are already loaded.
  KxMapFlatLabelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                        const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                        const std::shared_ptr<KxMapFlatLabelBuildData>& buildData,
                        const BoundingBoxDisplayConfig& boundingBoxConfig,
                        const std::shared_ptr<KxMapStyleParamsFactory>& styles);

  using KxMapFlatFeatureLabelBuilder::Build;

 protected:
  // Replaces the tile's line-label render data and cull objects in one step.
  void SetTileData(const std::shared_ptr<KxMapTile>& tile,
                   const std::shared_ptr<KxMapRenderData<KxMapFlatFeatureLabelBuilder> >& renderData,
                   const std::shared_ptr<KxMapFlatLabelBuildData>& buildData) override;
  // A label whose style is not "flat_feature" is skipped with a Warning.
  void Build(const KxMapFlatLabelParams& params, const std::shared_ptr<KxMapTile>& tile,
             const KxMapLabel& label) override;

 private:
  void BuildSplineLabelTwoWays(const KxMapFlatLabelParams& params, const std::shared_ptr<KxMapTile>& tile,
                               const KxMapLabel& label);
  void BuildSplineLabelFourWays(const KxMapFlatLabelParams& params, const std::shared_ptr<KxMapTile>& tile,
                                const KxMapLabel& label);
  // The cull object and segment of one built copy; nothing for an empty span.
  void CreateCullObject(const KxMapFlatLabelParams& params, const std::shared_ptr<KxMapTile>& tile,
                        const KxMapLabel& label, const Span& span, const std::pair<double, double>& cullRange,
                        eSplineLabelDirection direction, bool upright);
};
