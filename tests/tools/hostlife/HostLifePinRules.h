#pragma once
// The rules of the host's pins and their group icons, after every frame, in
// every view:
//   taps            a tap at each pin and group icon drawn finds it, and no
//                   tap finds one not drawn, or one the host removed or
//                   cleared, from the frame its call runs in (TapWatch)
//   group-overlaps  a group icon drawn holds only members that overlap one
//                   another on screen (2 s allowed to break up)
//   drawn           every pin of the host whose middle is on screen is
//                   drawn, alone or in a group icon that is drawn, once the
//                   view has rested a fade (the pin's own, and a quarter
//                   second to build a group icon) since the camera,
//                   a pin's place or the host's pins last changed: a
//                   refresh of the same pins changes nothing; an icon whose
//                   texture was still loading rests from the frame it came
//                   (the loader's worker runs by the wall clock). A pin that a
//                   pin of another kind covers may lose to it; a group
//                   member only where the view draws no group icons; a pin
//                   of another kind to a group icon, or the map's icon or
//                   name, drawn over it that ranks before it. A pin behind
//                   the eye is on no screen. A view places the pins with
//                   or without road tiles (a map server refusing or
//                   silent), and rests from when its road tiles last
//                   changed
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HostLifeDrawn.h"
#include "HostLifeModel.h"
#include "HostLifeView.h"
#include "support/TapWatch.h"

namespace Kx {
namespace Tools {
class SceneHost;
}

namespace Test {

class HostLifePinRules {
 public:
  using FailFunction = std::function<void(const std::string& rule, const std::string& text)>;

  HostLifePinRules(Tools::SceneHost& host, HostLifeModel& model, FailFunction fail);
  void AfterFrame(const std::vector<HostLifeView>& views, float dt);

 private:
  void CheckTaps(const HostLifeView& view);
  void CheckGroups(const HostLifeView& view, float dt);
  void CheckDrawn(const HostLifeView& view);
  // Since when the view has rested: its camera, its pins' places and the
  // host's pins unchanged.
  double RestingSince(const HostLifeView& view);

  Tools::SceneHost& m_host;
  HostLifeModel& m_model;
  FailFunction m_fail;
  struct ViewWatch {
    const IKxMapEngine::View* view = nullptr;
    TapWatch taps;
    float groupsApartFor = 0.0f;
    std::vector<double> camera;
    std::map<unsigned long long, std::pair<long, long>> places;  // quarter pixels
    double restingSince = 0.0;
    // The placement's frame when the view came to rest, and when every
    // candidate had been tested since (none until then).
    uint64_t restFrame = 0;
    std::optional<double> testedSince;
    // Pins seen with their icon's texture still loading: when it came
    // (none while it still loads).
    std::map<unsigned long long, std::optional<double>> textureCame;
  };
  std::map<std::string, ViewWatch> m_views;
};

}  // namespace Test
}  // namespace Kx
