#pragma once
// What a view drew in its last frame, object by object, as its renderers
// drew it: the names and icons of the frame's render instructions (the
// kinds the view shows), the host's pins whose texture is loaded, and the
// group icons, each where the middle of its box stood, to a pixel of the
// target. Two pictures that hold the same objects at the same places agree
// on what a user reads off them, however close their pixels.
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/IKxMapEngine.h"

class KxMapCanvas;
class KxMapCullObject;
class KxMapCullObjectPresentation;

namespace Kx {
namespace Test {

class HostLifeDrawn {
 public:
  struct Object {
    std::string kind;  // "name", "icon", "pin", "group icon", "host label", "model"
    // A name's text, a pin's or icon's id, a group icon's members.
    std::string name;
    int x = 0, row = 0;  // pixels of the target, rows from its top
    bool fading = false;
    std::shared_ptr<KxMapCullObjectPresentation> presentation;
    std::string Text() const;
  };

  // In the order of kind, name and place.
  static std::vector<Object> Of(const KxMapCanvas& canvas);
  // The objects of a group icon drawn, each by the name it is drawn under
  // alone: a pin's id, or its text.
  static std::string NameOf(const KxMapCullObject& object);
  // Whether the two hold the same objects, each within `tolerance` pixels
  // of its place; "" when they do, else what differs, the first few.
  static std::string Differences(const std::vector<Object>& got, const std::vector<Object>& expected,
                                 int tolerance = 1);
};

}  // namespace Test
}  // namespace Kx
