#include "HostLifePinRules.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapCullRank.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"
#include "render/RenderScene.h"

namespace Kx {
namespace Test {

namespace {

using Presentation = std::shared_ptr<KxMapCullObjectPresentation>;

// Where a presentation shows: its rectangle's centre and half extents in
// pixels, x from the left and rows from the top.
struct OnScreen {
  float x = 0.0f, row = 0.0f, halfWidth = 0.0f, halfHeight = 0.0f;
  bool Meets(const OnScreen& other, float margin = 0.0f) const {
    return std::fabs(x - other.x) < halfWidth + other.halfWidth + margin &&
           std::fabs(row - other.row) < halfHeight + other.halfHeight + margin;
  }
};

std::optional<OnScreen> Place(const KxMapCullObjectPresentation& presentation, unsigned width, unsigned height,
                              size_t which = 0) {
  if (presentation.RectBounds().size() <= which) return std::nullopt;
  const auto& rect = presentation.RectBounds()[which];
  OnScreen place;
  place.x = (rect.center[0] + 1.0f) * 0.5f * float(width);
  place.row = (1.0f - rect.center[1]) * 0.5f * float(height);
  place.halfWidth = (std::fabs(rect.u[0]) + std::fabs(rect.v[0])) * 0.5f * float(width);
  place.halfHeight = (std::fabs(rect.u[1]) + std::fabs(rect.v[1])) * 0.5f * float(height);
  if (!std::isfinite(place.x) || !std::isfinite(place.row)) return std::nullopt;
  return place;
}

// The host's pins as the view files them: pickable to annotation.
std::map<const IKxMapEngine::Pickable*, std::shared_ptr<KxMapAnnotation3D>> FiledPins(const KxMapCanvas& canvas) {
  std::map<const IKxMapEngine::Pickable*, std::shared_ptr<KxMapAnnotation3D>> filed;
  for (const auto& layer : canvas.GetAnnotation3DLayers()) {
    for (const auto& textured : layer.second) {
      for (const auto& annotation : textured.second) {
        if (annotation && annotation->GetPickable()) filed[annotation->GetPickable().get()] = annotation;
      }
    }
  }
  return filed;
}

// Beyond the fade, what a group icon made afresh takes to be built.
constexpr double kBuildSeconds = 0.25;

bool OnView(const HostLifeModel::Pin& pin, const HostLifeView& view) { return pin.overview == (view.index == 1); }

// Whether the point an object stands on lies behind the eye (its bounds
// then project mirrored across the screen) or nearer than the near plane,
// which clips it: nothing of it is drawn.
bool ShortOfNear(const KxMapCullObject& object, const KxMapCamera& camera) {
  const Kx::math::Matrix<float> toClip = object.ProjectionMatrix(camera) * object.ViewMatrix(camera);
  return toClip.m[15] <= 0.0f || toClip.m[14] < -toClip.m[15];
}

// The road tiles of the view: each that comes brings names and icons that
// the placement tests in their turn with the pins, which it places with or
// without them.
size_t RoadTiles(const KxMapCanvas& canvas) {
  const auto roads = canvas.GetRenderSet(eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions));
  return roads ? roads->size() : 0;
}

}  // namespace

HostLifePinRules::HostLifePinRules(Tools::SceneHost& host, HostLifeModel& model, FailFunction fail)
    : m_host(host), m_model(model), m_fail(std::move(fail)) {}

void HostLifePinRules::AfterFrame(const std::vector<HostLifeView>& views, float dt) {
  for (const HostLifeView& view : views) {
    ViewWatch& watch = m_views[view.name];
    // A view made anew is watched afresh.
    if (watch.view != view.view) watch = ViewWatch{view.view};
    CheckTaps(view);
    CheckGroups(view, dt);
    CheckDrawn(view);
  }
}

void HostLifePinRules::CheckTaps(const HostLifeView& view) {
  const ::testing::AssertionResult taps = m_views[view.name].taps.Look(m_host.Engine(), view.view, *view.canvas);
  if (!taps) m_fail("taps", view.name + ": " + taps.message());
}

void HostLifePinRules::CheckGroups(const HostLifeView& view, float dt) {
  const KxMapCanvas& canvas = *view.canvas;
  const unsigned width = canvas.Width(), height = canvas.Height();
  const auto filed = FiledPins(canvas);
  std::string apart;
  for (const Presentation& presentation : *canvas.CullSystem()->GetVisibleObjectList()) {
    if (!presentation || !presentation->IsVisible()) continue;
    const auto& object = presentation->CullObjectModel();
    if (!object->IsGroupOf() || !object->Members()) continue;
    // The members that are the host's pins, where they stand on screen.
    std::vector<std::pair<unsigned long long, OnScreen>> members;
    for (const auto& weak : *object->Members()) {
      const auto member = weak.lock();
      if (!member || !member->GetPickable()) continue;
      const auto it = filed.find(member->GetPickable().get());
      if (it == filed.end() || !it->second->CullPresentation()) continue;
      if (const auto place = Place(*it->second->CullPresentation(), width, height))
        members.emplace_back(member->GetPickable()->GetID(), *place);
    }
    for (const auto& a : members) {
      bool overlaps = members.size() < 2;
      for (const auto& b : members) overlaps = overlaps || (&a != &b && a.second.Meets(b.second, 8.0f));
      if (overlaps) continue;
      std::ostringstream text;
      text << "pin " << a.first << " at (" << int(a.second.x) << ", " << int(a.second.row)
           << ") overlaps no other member of its group icon";
      if (const auto icon = Place(*presentation, width, height))
        text << " drawn at (" << int(icon->x) << ", " << int(icon->row) << ")";
      apart = text.str();
    }
  }
  float& apartFor = m_views[view.name].groupsApartFor;
  if (apart.empty()) {
    apartFor = 0.0f;
    return;
  }
  apartFor += dt;
  if (apartFor > 2.0f) m_fail("group-overlaps", view.name + ": " + apart + " for " + std::to_string(apartFor) + " s");
}

double HostLifePinRules::RestingSince(const HostLifeView& view) {
  ViewWatch& watch = m_views[view.name];
  const KxMapCamera& camera = view.canvas->CameraManager()->GetMasterCamera();
  const auto origin = camera.GetOrigin().Raw();
  const std::vector<double> now = {origin[0],           origin[1],
                                   origin[2],           camera.GetHeading(),
                                   camera.GetDeclination(), camera.GetZoom(),
                                   double(view.canvas->Width()), double(view.canvas->Height()),
                                   double(RoadTiles(*view.canvas))};
  std::map<unsigned long long, std::pair<long, long>> places;
  for (const auto& entry : FiledPins(*view.canvas)) {
    const auto& presentation = entry.second->CullPresentation();
    if (!presentation) continue;
    if (const auto place = Place(*presentation, view.canvas->Width(), view.canvas->Height()))
      places[entry.first->GetID()] = {std::lround(place->x * 4.0f), std::lround(place->row * 4.0f)};
  }
  if (now != watch.camera || places != watch.places) watch.restingSince = m_model.clock;
  watch.camera = now;
  watch.places = std::move(places);
  const double rest = std::max(watch.restingSince, m_model.inputsChangedAt[view.index]);
  // A pin the placement let go on the way waits for its turn among the
  // candidates, which the placement takes by a budget a second while data
  // still comes in, and all at once when it settles: it is owed once every
  // candidate has been tested since the rest, however long the data takes.
  const KxMapBaseCullSystem::Progress progress = view.canvas->CullSystem()->GetProgress();
  if (rest == m_model.clock) {
    watch.restFrame = progress.frame;
    watch.testedSince.reset();
  }
  if (!watch.testedSince && progress.candidatesTestedIn >= watch.restFrame) watch.testedSince = m_model.clock;
  return watch.testedSince ? std::max(rest, *watch.testedSince) : m_model.clock;
}

void HostLifePinRules::CheckDrawn(const HostLifeView& view) {
  const double since = RestingSince(view);
  const KxMapCanvas& canvas = *view.canvas;
  const unsigned width = canvas.Width(), height = canvas.Height();
  const bool groupsDrawn = canvas.GetViewShowConfig().IsShown(ViewShowConfig::eFlag_Text3D);
  const auto filed = FiledPins(canvas);
  // What the view drew: pins alone, and the members of its group icons.
  std::set<const IKxMapEngine::Pickable*> alone, grouped;
  std::vector<Presentation> shown;
  for (const HostLifeDrawn::Object& object : HostLifeDrawn::Of(canvas)) {
    const auto& model = object.presentation->CullObjectModel();
    // One fading out hides nothing; pins cover pins as the host's kinds say.
    if (!object.presentation->IsCulled() && object.kind != "pin") shown.push_back(object.presentation);
    if (object.kind == "pin" && model->GetPickable()) alone.insert(model->GetPickable().get());
    if (object.kind != "group icon" || !model->Members()) continue;
    for (const auto& weak : *model->Members()) {
      if (const auto member = weak.lock(); member && member->GetPickable()) grouped.insert(member->GetPickable().get());
    }
  }
  // Where each pin of the view stands, and how far it reaches.
  struct Standing {
    const HostLifeModel::Pin* pin;
    OnScreen place;
    float fade;
    double since;
    Presentation presentation;
  };
  const KxMapCamera& camera = canvas.CameraManager()->GetMasterCamera();
  auto& textureCame = m_views[view.name].textureCame;
  std::vector<Standing> standing;
  for (const HostLifeModel::Pin& pin : m_model.pins) {
    if (!OnView(pin, view) || pin.hidden || pin.disabled) continue;
    Standing at{&pin, OnScreen{}, 0.5f, since};
    const auto it = filed.find(pin.pickable.get());
    const Presentation presentation = it == filed.end() ? nullptr : it->second->CullPresentation();
    if (presentation) {
      const auto texture = presentation->CullObjectModel()->GetTexture();
      const auto came = textureCame.find(pin.id);
      if (!texture || !texture->IsLoaded())
        textureCame[pin.id].reset();
      else if (came != textureCame.end() && !came->second)
        came->second = m_model.clock;
      if (came != textureCame.end() && came->second) at.since = std::max(since, *came->second);
    }
    if (presentation && ShortOfNear(*presentation->CullObjectModel(), camera)) continue;
    std::optional<OnScreen> place = presentation ? Place(*presentation, width, height) : std::nullopt;
    if (!place) {
      const auto pixel = m_host.Engine().WorldToViewport(view.view, Kx::math::LatLonHeight(pin.lat, pin.lon, 0));
      if (!pixel) continue;
      place = OnScreen{(*pixel)[0], float(height) - (*pixel)[1], pin.size / 2.0f, pin.size / 2.0f};
    }
    at.place = *place;
    at.presentation = presentation;
    if (presentation) at.fade = std::max(0.0f, presentation->CullObjectModel()->GetTransitionDuration());
    standing.push_back(at);
  }
  for (const Standing& at : standing) {
    const HostLifeModel::Pin& pin = *at.pin;
    if (at.place.x < 0.0f || at.place.row < 0.0f || at.place.x >= float(width) || at.place.row >= float(height))
      continue;
    if (m_model.clock - at.since < double(at.fade) + kBuildSeconds) continue;
    if (textureCame.count(pin.id) && !textureCame[pin.id]) continue;
    if (alone.count(pin.pickable.get()) || grouped.count(pin.pickable.get())) continue;
    // A pin another kind of pin covers may lose to it; so may a group
    // member where no group icon is drawn (the icon standing on it would
    // reach further).
    const bool group = pin.style == "group" && groupsDrawn;
    bool covered = false;
    for (const Standing& other : standing) {
      if (&other == &at || pin.style == "accident") continue;
      const bool otherKind = other.pin->style != pin.style || !group;
      covered = covered || (otherKind && at.place.Meets(other.place, group ? 24.0f : 0.0f));
    }
    // So may a pin of another kind to what the view draws over it and ranks
    // before it: the map's icons and names, and group icons, which reach
    // further than the member they stand on, with their picture or count.
    for (const Presentation& other : shown) {
      if (covered || group || pin.style == "accident" || !at.presentation) break;
      if (!KxMapCullRank().Before(*other->CullObjectModel(), *at.presentation->CullObjectModel())) continue;
      for (size_t which = 0; which < other->RectBounds().size() && !covered; ++which) {
        const auto place = Place(*other, width, height, which);
        covered = place && at.place.Meets(*place);
      }
    }
    if (covered) continue;
    std::ostringstream text;
    text << view.name << ": pin " << pin.id << " (" << pin.style << ", " << pin.size << " px) at ("
         << int(at.place.x) << ", " << int(at.place.row) << ") is drawn neither alone nor in a group icon, "
         << m_model.clock - at.since << " s after the view came to rest";
    m_fail("drawn", text.str());
  }
}

}  // namespace Test
}  // namespace Kx
