#pragma once
// What taps on a view find of the host's icons and of their group icons,
// looked at frame by frame, as the scenes that move, hide or refresh icons
// check in every frame: a tap at the middle of each icon and group icon the
// view shows (drawn, and not on its way out) finds it, and no tap there,
// nor at an icon the view holds without drawing it, finds an icon or group
// icon that is not drawn, or one the view held in an earlier frame and no
// longer holds (removed, or its layer cleared). Drawn is what the renderers
// draw: an icon whose kind the view shows, its texture loaded and its
// presentation visible. A tap that finds a group icon finds among its
// members only icons the view holds that are switched on, not hidden and of
// a kind it draws.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "RenderEngine/IKxMapEngine.h"

class KxMapCanvas;

namespace Kx {
namespace Test {

class TapWatch {
 public:
  // Taps the view as it is now, after a frame.
  ::testing::AssertionResult Look(IKxMapEngine& engine, const IKxMapEngine::View* view, const KxMapCanvas& canvas);
  // Of the frames looked at since the last verdict: whether every frame's
  // taps held, else in how many they failed and how the first did.
  ::testing::AssertionResult Verdict();

  // An icon or group icon the view holds, and where a tap meets it.
  struct Held {
    std::shared_ptr<const IKxMapEngine::Pickable> pickable;
    const IKxMapEngine::Annotation* handle = nullptr;  // a host's icon's
    std::string name;
    bool drawn = false;
    // Drawn, or would be were it not kept out or grouped: its kind drawn,
    // switched on and not hidden.
    bool drawable = false;
    // Drawn and not on its way out: a tap must find it.
    bool shown = false;
    bool onScreen = false;
    unsigned x = 0;
    unsigned row = 0;  // from the top
  };

 private:
  int m_looked = 0;
  int m_failed = 0;
  std::string m_first;
  // Every icon and group icon held in an earlier frame, as last seen, by
  // its pickable (held weakly: one made anew is another).
  std::map<std::weak_ptr<const IKxMapEngine::Pickable>, Held,
           std::owner_less<std::weak_ptr<const IKxMapEngine::Pickable>>>
      m_seen;
};

}  // namespace Test
}  // namespace Kx
