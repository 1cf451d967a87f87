#pragma once
// The host's pins, as the player plays them: made on the main view or the
// overview, moved every frame, hidden, switched off, removed, a layer
// cleared or refreshed with the same ids, and fleets of grouped vehicles
// at once; each kept in the model.
//
//   pin-add id=1001 x=150 y=96 size=32 style=group [view=overview]
//   pin-move id=1001 dx=1 dy=0 frames=40
//   pin-hide | pin-unhide | pin-disable | pin-enable id=1001 by=handle|id
//   pin-remove id=1001
//   layer-clear | layer-refresh [view=overview]
//   fleet id=2001 n=100 x=60 y=60 w=200 h=120 size=24 seed=7 [view=overview]
#include <memory>
#include <string>

#include "HostAction.h"
#include "HostLifeModel.h"
#include "render/RenderScene.h"

namespace Kx {
namespace Test {

class HostLifePins {
 public:
  HostLifePins(Tools::SceneHost& host, HostLifeModel& model);

  // Plays a pin-, layer- or fleet action; an id that is not there plays as
  // nothing, as a host's stale call does.
  bool Play(const HostAction& action, std::string& error);
  // Before each frame: pins the host moves take their next place.
  void Step();
  // A pin made on its view from the model's record, which gets its new
  // handle and pickable; false when the engine refused it.
  bool Make(HostLifeModel::Pin& pin);
  // The overview went: its pins with it.
  void OverviewDeleted();
  // The view a pin stands on.
  const IKxMapEngine::View* ViewOf(const HostLifeModel::Pin& pin) const;

 private:
  // A pin of the model made at the view's pixel, when the pixel shows the
  // ground.
  void AddAt(unsigned long long id, bool overview, int x, int y, unsigned size, const std::string& style);
  void Changed(bool overview);

  Tools::SceneHost& m_host;
  HostLifeModel& m_model;
  std::shared_ptr<IKxMapEngine::Graphic> m_pinGraphic;
  std::shared_ptr<IKxMapEngine::Graphic> m_groupGraphic;
};

}  // namespace Test
}  // namespace Kx
