#pragma once
// The render package that builds a tile's point labels: names of places,
// waters, house numbers and the like, written horizontally in one or more
// centred lines at one position. A label lies in a local plane around its
// position, in pixels of its glyphs at the style's render size; its cull
// object carries the position and puts the text into the map. Each label
// gets one cull object and one segment.
#include <deque>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"

class KxMapPointLabelBuilder : public KxMapFlatFeatureLabelBuilder {
 public:
  // The tile's zoom level only selects the style level; builds at once when
  // the glyphs are already loaded.
  KxMapPointLabelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                         const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                         const std::shared_ptr<KxMapFlatLabelBuildData>& buildData,
                         const BoundingBoxDisplayConfig& boundingBoxConfig,
                         const std::shared_ptr<KxMapStyleParamsFactory>& styles);

  using KxMapFlatFeatureLabelBuilder::Build;

  // Splits a text into lines at the spaces nearest to equal shares of
  // maxChars or more characters each, dropping those spaces: a text shorter
  // than maxChars, or without spaces, stays whole; adjacent spaces can give
  // an empty line.
  static std::deque<std::basic_string<unsigned int> > LineBreak(const std::basic_string<unsigned int>& text,
                                                                int maxChars);

 protected:
  // Replaces the tile's point-label render data and cull objects in one step.
  void SetTileData(const std::shared_ptr<KxMapTile>& tile,
                   const std::shared_ptr<KxMapRenderData<KxMapFlatFeatureLabelBuilder> >& renderData,
                   const std::shared_ptr<KxMapFlatLabelBuildData>& buildData) override;
  // Centred on the middle of the label's points. A label whose style is not
  // "flat_point" is skipped with a Warning.
  void Build(const KxMapFlatLabelParams& params, const std::shared_ptr<KxMapTile>& tile,
             const KxMapLabel& label) override;

 private:
  // The lines, cull object and segment of one label at `centre`, relative to
  // the tile's origin.
  void BuildPointLabel(const KxMapFlatLabelParams& params, const std::shared_ptr<KxMapTile>& tile,
                       const KxMapLabel& label, const Kx::math::Point3<double>& centre);
  // The glyphs of line `line` of `lines` (LineBreak of the label's text)
  // within the label's own glyph string; empty when the label has none.
  static KxMapGlyphString LineGlyphs(const KxMapLabel& label,
                                     const std::deque<std::basic_string<unsigned int> >& lines, size_t line);
};

// Appends the glyph quads of one line: centred horizontally on the style's
// text x (halfWidth is half the line's width), lineOffset below the top line
// of a block of lines centred vertically on its text y (halfBlock is half
// the distance between the first and last line).
void BuildPointLabelGeometry(const KxMapGlyphString& glyphString, const KxMapFlatLabelParams& params,
                             std::vector<KxMapFlatFeatureLabelBuilder::VertexType>& vertices, double lineOffset,
                             double halfWidth, double halfBlock);
