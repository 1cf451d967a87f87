#pragma once
// The render package that builds a tile's point labels, the names written
// horizontally at one position, from the tile's parked build data.
#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"

class KxMapPointLabelBuilder : public KxMapFlatFeatureLabelBuilder {
 public:
  KxMapPointLabelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                         const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                         const std::shared_ptr<KxMapFlatLabelBuildData>& buildData,
                         const BoundingBoxDisplayConfig& boundingBoxConfig,
                         const std::shared_ptr<KxMapStyleParamsFactory>& styles)
      : KxMapFlatFeatureLabelBuilder(renderInterface, tile, glyphServer, buildData, boundingBoxConfig, styles) {}
};
