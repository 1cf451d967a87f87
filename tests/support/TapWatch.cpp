/*
 * Checks one frame by comparing what the canvas holds with what the engine's taps find. Look first
 * lists the held icons and group icons with their state and pixel, then taps each of those pixels
 * and the last known pixels of icons seen before, and counts every mismatch as a fault. Last it
 * stores this frame's icons in m_seen for the frames to come. Verdict sums up the frames since the
 * previous verdict and starts the counts again, while m_seen lives on.
 */
#include "TapWatch.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/KxMapPickableGroupIcon.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"

namespace Kx {
namespace Test {

namespace {

using Held = TapWatch::Held;

// A tap lands on a whole pixel: within a pixel of the middle of an icon
// seen nearly edge on, a sliver thinner than a pixel, it finds the icon.
constexpr float kTouchRadius = 1.0f;

std::string Pixel(unsigned x, unsigned row) { return "(" + std::to_string(x) + ", " + std::to_string(row) + ")"; }

// A hit names the icon by its pickable, or a host's icon without one by its
// handle.
bool Is(const Held& held, const IKxMapEngine::AnnotationSearchResult& hit) {
  // The pickable decides alone when there is one; a null handle never matches.
  if (held.pickable) return held.pickable == hit.m_pickable;
  return held.handle && held.handle == hit.m_annotation;
}

// Takes down an icon's state for this frame. `kindDrawn` is the caller's word on whether such
// icons are drawn at all, and without it the icon is neither drawable, drawn nor shown.
Held Hold(const KxMapCullObjectPresentation& presentation, bool kindDrawn, const std::string& kind,
          const math::Vec2<float>& screen) {
  Held held;
  held.pickable = presentation.CullObjectModel()->GetPickable();
  held.handle = presentation.CullObjectModel()->GetAnnotation();
  held.name = kind + " " + (held.pickable ? std::to_string(held.pickable->GetID()) : std::string("without id"));
  const KxMapCullObject& object = *presentation.CullObjectModel();
  held.drawable = kindDrawn && object.IsEnabled() && !object.IsHidden();
  held.drawn = kindDrawn && presentation.IsVisible();
  held.shown = held.drawn && !presentation.IsCulled();
  // Without a box the icon stays off screen: its middle is not tapped and it is not required to be
  // found.
  if (!presentation.RectBounds().empty()) {
    // The pixel nearest the middle of its drawn box.
    const auto& middle = presentation.RectBounds().front().center;
    // The box is in -1 to 1 with y up, the pixels count from the top left. On an 800 x 600 screen
    // a middle of (0.25, 0.5) gives x = 1.25 * 0.5 * 800 = 500 and row = 0.5 * 0.5 * 600 = 150.
    const float x = std::round((middle[0] + 1.0f) * 0.5f * screen[0]);
    const float row = std::round((1.0f - middle[1]) * 0.5f * screen[1]);
    // Tested as floats before the casts below, as a negative float has no unsigned value. A middle
    // at 1.0 rounds to x = 800 on that screen, one past the last pixel.
    held.onScreen = x >= 0.0f && row >= 0.0f && x < screen[0] && row < screen[1];
    if (held.onScreen) {
      held.x = unsigned(x);
      held.row = unsigned(row);
    }
  }
  return held;
}

}  // namespace

::testing::AssertionResult TapWatch::Look(IKxMapEngine& engine, const IKxMapEngine::View* view,
                                          const KxMapCanvas& canvas) {
  const ViewShowConfig& show = canvas.GetViewShowConfig();
  const math::Vec2<float> screen = canvas.CameraManager()->GetMasterCamera().GetScreenSize();
  std::vector<Held> held;
  for (const auto& layer : canvas.GetAnnotation3DLayers()) {
    // The vehicle layer needs the car flag as well as the one for all 3-D annotations.
    const bool layerDrawn = show.IsShown(ViewShowConfig::eFlag_Annotations3D) &&
                            (layer.first != eKxMapLayer_Vehicle || show.IsShown(ViewShowConfig::eFlag_Car));
    for (const auto& group : layer.second) {
      // The group's key is its texture; icons of a texture not yet loaded are still held, but
      // count as not drawn.
      const bool loaded = group.first && group.first->IsLoaded();
      for (const auto& annotation : group.second) {
        if (annotation && annotation->CullPresentation())
          held.push_back(Hold(*annotation->CullPresentation(), layerDrawn && loaded, "icon", screen));
      }
    }
  }
  if (const auto& groups = canvas.GetGroupIconRenderData()) {
    for (const auto& renderData : *groups) {
      if (!renderData || !renderData->HasSegments() || !renderData->GetSegments().texts) continue;
      for (const auto& text : *renderData->GetSegments().texts) {
        if (text.presentation && text.presentation->CullObjectModel())
          held.push_back(Hold(*text.presentation, show.IsShown(ViewShowConfig::eFlag_Text3D), "group icon", screen));
      }
    }
  }
  // Taps at every held icon's middle, and where those held before were.
  std::map<std::pair<unsigned, unsigned>, std::vector<const Held*>> taps;
  // `held` must not grow from here on, since the taps keep pointers into it. Icons with the same
  // middle share one tap.
  for (const Held& at : held) {
    if (at.onScreen) taps[{at.x, at.row}].push_back(&at);
  }
  for (const auto& seen : m_seen) {
    // The bare [] adds a tap with an empty list, or leaves an existing one as it is: nothing has
    // to be found here, but a wrong find still counts.
    if (seen.second.onScreen) taps[{seen.second.x, seen.second.row}];
  }
  std::string faults;
  int count = 0;
  // The first few of a frame's faults tell what went wrong.
  const auto fault = [&faults, &count](const std::string& text) {
    // Every fault is counted, though only three are written out.
    if (++count <= 3) faults += text + "; ";
  };
  for (const auto& tap : taps) {
    const auto [x, row] = tap.first;
    std::vector<const Held*> found;
    for (const auto& hit : engine.GetNearest(view, x, row, kTouchRadius)) {
      if (!hit.m_pickable && !hit.m_annotation) continue;
      bool holds = false;
      for (const Held& other : held) {
        if (!Is(other, hit)) continue;
        holds = true;
        // Recorded even when not drawn, so that the check after the hits knows all that this tap
        // found.
        found.push_back(&other);
        if (!other.drawn) fault("a tap at " + Pixel(x, row) + " finds " + other.name + ", not drawn");
      }
      // An icon is gone when an earlier frame held it and this one does not. A hit known to
      // neither is passed over, and one without a pickable cannot be looked up.
      const auto gone = hit.m_pickable ? m_seen.find(hit.m_pickable) : m_seen.end();
      if (!holds && gone != m_seen.end())
        fault("a tap at " + Pixel(x, row) + " finds " + gone->second.name + ", no longer held");
      const auto group = std::dynamic_pointer_cast<const KxMapPickableGroupIcon>(hit.m_pickable);
      // A hit that is no group icon gives an empty list, so the loop does nothing.
      for (const auto& member : group ? group->GetMembers() : KxMapPickableGroupIcon::Members()) {
        const auto it = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.pickable == member; });
        const auto seen = m_seen.find(member);
        if (it != held.end() && !it->drawable)
          fault("a tap at " + Pixel(x, row) + " finds " + it->name + " in a group icon, not drawn");
        else if (it == held.end() && seen != m_seen.end())
          fault("a tap at " + Pixel(x, row) + " finds " + seen->second.name + " in a group icon, no longer held");
      }
    }
    // Each shown icon of this pixel must be among the hits, so of two with the same middle both
    // have to be found.
    for (const Held* at : tap.second) {
      if (at->shown && std::find(found.begin(), found.end(), at) == found.end())
        fault(at->name + " shows at " + Pixel(x, row) + " and a tap there does not find it");
    }
  }
  // Stored after the taps, so that they were checked against earlier frames. An icon that moved
  // gets its new pixel; one no longer held keeps its last pixel and is tapped there in later
  // frames too.
  for (const Held& at : held) {
    if (at.pickable) m_seen[at.pickable] = at;
  }
  ++m_looked;
  if (count == 0) return ::testing::AssertionSuccess();
  const std::string message = std::to_string(count) + " faults: " + faults;
  // Only the first failure since the last verdict sets m_first, as Verdict puts m_failed back to
  // 0. Frame numbers start again at 1 there as well.
  if (m_failed++ == 0) m_first = "frame " + std::to_string(m_looked) + ": " + message;
  return ::testing::AssertionFailure() << message;
}

::testing::AssertionResult TapWatch::Verdict() {
  const int looked = m_looked, failed = m_failed;
  m_looked = m_failed = 0;
  if (failed == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the taps of " << failed << " of " << looked << " frames failed, the first "
                                       << m_first;
}

}  // namespace Test
}  // namespace Kx
