#pragma once
// The render package that builds the group icons a view's cull system
// queued in one frame: one vertex list with an icon quad per icon image
// (its texture rectangle baked in) and the glyph cells of every group's
// member-count text, with the bounds of each group's icon and text. A group
// the placement keeps brings its icon's presentation; another gets a cull
// object made here that stands for its members. It is built on the
// rendering thread once every text's glyphs are in the atlas, and hands the
// geometry to the view when it is delivered.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Text/KxMapGlyphString.h"
#include "RenderEngine/IKxMapEngine.h"
#include "foundation/Math/OrientedBoundingRect.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vertex.h"

class KxMapCanvas;
class KxMapCullObject;
class KxMapCullObjectPresentation;
class KxMapGroupIconParams;
class KxMapGroupIcon;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapGroupIconBuilder : public KxMapRenderPackage {
 public:
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  using Vertices = std::vector<VertexType>;

  // An icon quad, drawn with the texture of its icon name.
  struct IconSegment {
    uint32_t first = 0;
    uint32_t count = 0;  // always 6
    std::string iconName;
  };

  // One group's draw ranges; the halo range repeats the text's quads and is
  // empty when the outline is transparent.
  struct TextSegment {
    KxMapGlyphString glyphs;
    KxMapColor textColor;
    KxMapColor outlineColor;
    uint32_t haloFirst = 0;
    uint32_t haloCount = 0;
    uint32_t textFirst = 0;
    uint32_t textCount = 0;
    int32_t iconIndex = -1;  // into the icon ranges; -1 for none
    std::shared_ptr<KxMapCullObjectPresentation> presentation;
    uint32_t members = 0;  // the member count its text shows
    // The icon's and the text's rectangles, the group object's bounds while
    // this text is drawn.
    std::vector<Kx::math::OrientedBoundingRect<float> > bounds;
    // The group object was made for this build (the group brought none).
    bool madeHere = false;
  };

  struct Segments {
    std::shared_ptr<std::deque<IconSegment> > icons;
    std::shared_ptr<std::deque<TextSegment> > texts;
  };

  // Stores only; the group icons are shared, not copied.
  KxMapGroupIconBuilder(const std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                        const std::shared_ptr<KxMapCanvas>& canvas,
                        const std::shared_ptr<std::deque<KxMapGroupIcon> >& icons);
  ~KxMapGroupIconBuilder() override;

  // Rendering thread. Builds once, when every group's glyph string is
  // loaded; true from then on. A group without parameters, or whose style
  // lacks a value the icon needs, is skipped with a Warning.
  bool Build();
  // Appends the glyph cells of a group's text, each centred on the middle of
  // its advance and on the text line.
  static void BuildText(const KxMapGroupIcon& icon, Vertices& vertices);

  // Rendering thread: hands the view the render data, which holds every
  // group's presentation. False while glyphs are loading; nothing happens
  // once the view or the device has gone.
  bool Deliver() override;
  // 0 until built, then the vertices.
  uint32_t Count() override;

  // The cull object of a group icon of the style on `position`: its
  // priority, immunity group and transition, shown with the view's 3-D
  // text, picked as `pickable`, and the group of the style.
  static std::shared_ptr<KxMapCullObject> MakeGroupObject(
      const std::shared_ptr<KxMapGroupIconParams>& params, const Kx::math::Point3<double>& position,
      const std::shared_ptr<const IKxMapEngine::Pickable>& pickable);
  // The rectangle of a group icon of the complete style, its text aside.
  static Kx::math::OrientedBoundingRect<float> IconRect(const KxMapGroupIconParams& params);

  // Empty until built.
  const std::shared_ptr<Segments>& GetSegments() const { return m_segments; }
  const std::shared_ptr<Vertices>& GetVertices() const { return m_vertices; }

 private:
  void BuildGroup(const KxMapGroupIcon& icon);
  // Adds the rectangle around vertices first to first + count - 1 to the
  // text's bounds; nothing for an empty range.
  void AddBounds(TextSegment& text, uint32_t first, uint32_t count) const;

  std::weak_ptr<KxMapCanvas> m_canvas;
  std::shared_ptr<std::deque<KxMapGroupIcon> > m_icons;
  std::shared_ptr<Segments> m_segments;
  std::shared_ptr<Vertices> m_vertices;
  std::map<std::string, int> m_iconIndex;  // icon name -> position in the icon ranges
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
