/*
 * Turns the state of a canvas into a sorted list of plain objects and compares two such lists. Of
 * walks the cull render instructions, the 3D annotation layers and the group icons, and passes
 * each candidate through one local function that drops what is hidden or off the view and turns
 * its box into pixels. Differences then pairs two lists by kind and name, and by distance where
 * several objects share both. NameOf supplies the names for single objects and for the members of
 * a group icon, so both read alike.
 */
#include "HostLifeDrawn.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <tuple>

#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"

namespace Kx {
namespace Test {

namespace {

using Object = HostLifeDrawn::Object;
using Presentation = std::shared_ptr<KxMapCullObjectPresentation>;

// Place comes last, so objects of the same kind and name stay next to each other, left to right.
// Fading and the presentation take no part in the order.
bool Before(const Object& a, const Object& b) {
  return std::tie(a.kind, a.name, a.x, a.row) < std::tie(b.kind, b.name, b.x, b.row);
}

}  // namespace

std::string HostLifeDrawn::Object::Text() const {
  return kind + " " + name + " at (" + std::to_string(x) + ", " + std::to_string(row) + ")";
}

// The first identity found wins: the pickable's id, then the checksum's text, then the object's
// own name. Only the id goes unquoted, so a pin with id 12 reads 12 while a label with the text 12
// reads "12", and the two cannot be taken for each other.
std::string HostLifeDrawn::NameOf(const KxMapCullObject& object) {
  if (object.GetPickable()) return std::to_string(object.GetPickable()->GetID());
  if (!KxMapCRC::null(object.GetCheckSum())) return "\"" + object.GetCheckSum().Text() + "\"";
  if (!object.GetName().empty()) return "\"" + object.GetName() + "\"";
  return "without a name";
}

std::vector<Object> HostLifeDrawn::Of(const KxMapCanvas& canvas) {
  const ViewShowConfig& show = canvas.GetViewShowConfig();
  const float width = float(canvas.Width()), height = float(canvas.Height());
  std::vector<Object> drawn;
  // An empty name asks for the object's own through NameOf; group icons pass one they have
  // composed. Nothing is merged here, so an object reached through two lists is listed twice.
  const auto add = [&](const Presentation& presentation, const char* kind, const std::string& name) {
    // The model is needed as well as the presentation, since NameOf is given a reference to it.
    if (!presentation || !presentation->CullObjectModel() || !presentation->IsVisible()) return;
    Object object;
    object.kind = kind;
    object.name = name.empty() ? NameOf(*presentation->CullObjectModel()) : name;
    object.fading = presentation->InTransition();
    object.presentation = presentation;
    // The middle of its box, and how far it reaches; a label laid along a
    // line by its tetragon's.
    Kx::math::Point3<float> middle;
    Kx::math::Vec3<float> u, v;
    // Just the first box counts, and a rectangle is preferred to a tetragon. An object with
    // neither has no place to report and is left out.
    if (!presentation->RectBounds().empty()) {
      const auto& rect = presentation->RectBounds().front();
      middle = rect.center;
      u = rect.u;
      v = rect.v;
    } else if (!presentation->TetragonBounds().empty()) {
      const auto& tetragon = presentation->TetragonBounds().front();
      middle = tetragon.center;
      u = tetragon.u;
      v = tetragon.v;
    } else {
      return;
    }
    // A NaN would pass the view test below, as its comparisons are all false, and could not be
    // rounded to a pixel.
    if (!std::isfinite(middle[0]) || !std::isfinite(middle[1])) return;
    // From -1..1 with y upwards to pixels with rows downwards: in an 800 x 600 canvas the middle
    // (0.5, 0.5) gives x 600 and row 150.
    const float x = (middle[0] + 1.0f) * 0.5f * width, row = (1.0f - middle[1]) * 0.5f * height;
    // The axes u and v run from the middle to the edges and may be slanted, so both add to the
    // reach in each direction. In 800 x 600, u = (0.1, 0) and v = (0, 0.05) reach 40 pixels
    // sideways and 15 up and down.
    const float reachX = (std::fabs(u[0]) + std::fabs(v[0])) * 0.5f * width;
    const float reachY = (std::fabs(u[1]) + std::fabs(v[1])) * 0.5f * height;
    // Drawn off the view, it shows nothing.
    if (x + reachX < 0.0f || x - reachX > width || row + reachY < 0.0f || row - reachY > height) return;
    object.x = canvas.X() + int(std::lround(x));
    object.row = int(std::lround(row));
    drawn.push_back(std::move(object));
  };
  const auto icons = [&](const KxMapCullRenderInstructions::BillboardIconList& list) {
    for (const auto& instruction : list) {
      for (const auto& icon : instruction->IconInstructions()) add(icon.presentation, "icon", "");
    }
  };
  const auto labels = [&](const KxMapCullRenderInstructions::BillboardLabelList& list, const char* kind) {
    for (const auto& instruction : list) {
      for (const auto& label : instruction->SubInstructions()) add(label.first, kind, "");
    }
  };
  // Without render instructions the pins and group icons below are still collected.
  if (const auto& instructions = canvas.CullRenderInstructions()) {
    if (show.IsShown(ViewShowConfig::eFlag_Text2D)) {
      for (const auto* map : {&instructions->FlatLabelRenderInstructions(),
                              &instructions->FlatPointLabelRenderInstructions()}) {
        for (const auto& entry : *map) {
          for (const auto& label : entry.second) add(label.presentation, "name", "");
        }
      }
    }
    if (show.IsShown(ViewShowConfig::eFlag_Text3D)) {
      icons(instructions->TextIconRenderInstructions());
      labels(instructions->BillboardLabelRenderInstructions(), "name");
    }
    // Incident icons depend on no flag of the view, unlike the lists around them.
    icons(instructions->IncidentIconRenderInstructions());
    if (show.IsShown(ViewShowConfig::eFlag_BillboardLabelAnnotations))
      labels(instructions->BillboardLabelAnnotationInstructions(), "host label");
    if (show.IsShown(ViewShowConfig::eFlag_ModelAnnotations)) {
      for (const auto& model : instructions->ModelRenderInstructions()) add(model->Presentation(), "model", "");
    }
  }
  if (show.IsShown(ViewShowConfig::eFlag_Annotations3D)) {
    for (const auto& layer : canvas.GetAnnotation3DLayers()) {
      // Vehicles need the car flag on top of the one for annotations.
      if (layer.first == eKxMapLayer_Vehicle && !show.IsShown(ViewShowConfig::eFlag_Car)) continue;
      for (const auto& textured : layer.second) {
        if (!textured.first || !textured.first->IsLoaded()) continue;
        for (const auto& annotation : textured.second) {
          if (annotation) add(annotation->CullPresentation(), "pin", "");
        }
      }
    }
  }
  const auto& groups = canvas.GetGroupIconRenderData();
  if (groups && show.IsShown(ViewShowConfig::eFlag_Text3D)) {
    for (const auto& data : *groups) {
      // The segments are asked for only once HasSegments has confirmed them, and their texts may
      // still be null.
      if (!data || !data->HasSegments() || !data->GetSegments().texts) continue;
      for (const auto& text : *data->GetSegments().texts) {
        if (!text.presentation || !text.presentation->CullObjectModel()) continue;
        // Named by its members, in the order of their names.
        std::vector<std::string> members;
        // Members are held weakly: one that has gone drops out of the names, while the count in
        // front of them stays as the text gives it.
        if (const auto& list = text.presentation->CullObjectModel()->Members()) {
          for (const auto& weak : *list) {
            if (const auto member = weak.lock()) members.push_back(NameOf(*member));
          }
        }
        // The order is that of strings, so 12 comes before 7. It makes the name independent of the
        // order the members are stored in, which matters because Differences matches names
        // exactly.
        std::sort(members.begin(), members.end());
        // Three members with the ids 7, 12 and 9 give "of 3: 12,7,9"; with no member left to name
        // it is just "of 3".
        std::string name = "of " + std::to_string(text.members);
        for (size_t i = 0; i < members.size(); ++i) name += (i ? "," : ": ") + members[i];
        add(text.presentation, "group icon", name);
      }
    }
  }
  std::sort(drawn.begin(), drawn.end(), Before);
  return drawn;
}

std::string HostLifeDrawn::Differences(const std::vector<Object>& got, const std::vector<Object>& expected,
                                       int tolerance) {
  // By kind and name; each expected object takes the nearest one left of
  // those drawn under the same kind and name.
  std::map<std::pair<std::string, std::string>, std::vector<const Object*>> left;
  // The map holds pointers into got, which must stay unchanged until the text is built.
  for (const Object& object : got) left[{object.kind, object.name}].push_back(&object);
  std::vector<std::string> differences;
  for (const Object& want : expected) {
    // A kind and name that was not drawn gets an empty list here, which the search below reports
    // as missing.
    auto& same = left[{want.kind, want.name}];
    // Distance is the larger of the two offsets. For an object wanted at (100, 50), one at (101,
    // 52) is 2 away and beats one at (103, 50), which is 3 away.
    const auto nearest = std::min_element(same.begin(), same.end(), [&want](const Object* a, const Object* b) {
      return std::max(std::abs(a->x - want.x), std::abs(a->row - want.row)) <
             std::max(std::abs(b->x - want.x), std::abs(b->row - want.row));
    });
    if (nearest == same.end()) {
      differences.push_back("no " + want.Text());
      continue;
    }
    const Object& found = **nearest;
    if (std::max(std::abs(found.x - want.x), std::abs(found.row - want.row)) > tolerance)
      differences.push_back(want.Text() + " drawn at (" + std::to_string(found.x) + ", " + std::to_string(found.row) +
                            ")");
    // Taken even when it lies beyond the tolerance, so that a moved object is reported once and
    // not again as an extra.
    same.erase(nearest);
  }
  // Whatever no expected object took was drawn in excess.
  for (const auto& entry : left) {
    for (const Object* extra : entry.second) differences.push_back("also " + extra->Text());
  }
  if (differences.empty()) return "";
  std::ostringstream text;
  text << differences.size() << " of " << expected.size() << " objects differ: ";
  for (size_t i = 0; i < differences.size() && i < 4; ++i) text << (i ? "; " : "") << differences[i];
  if (differences.size() > 4) text << "; ...";
  return text.str();
}

}  // namespace Test
}  // namespace Kx
