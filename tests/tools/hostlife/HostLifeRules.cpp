#include "HostLifeRules.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "PlacedCopies.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Wrap.h"
#include "render/RenderScene.h"
#include "support/TimeLimit.h"

namespace Kx {
namespace Test {

namespace {

using Presentation = std::shared_ptr<KxMapCullObjectPresentation>;
using Pickable = std::shared_ptr<const IKxMapEngine::Pickable>;
constexpr double kMetresPerDegree = 111320.0;
constexpr double kRadiansPerDegree = 3.14159265358979 / 180.0;

// Where a presentation shows: its rectangle's centre and half extents in
// pixels, x from the left and rows from the top.
struct OnScreen {
  float x = 0.0f, row = 0.0f, halfWidth = 0.0f, halfHeight = 0.0f;
};

std::optional<OnScreen> Place(const KxMapCullObjectPresentation& presentation, unsigned width, unsigned height) {
  if (presentation.RectBounds().empty()) return std::nullopt;
  const auto& rect = presentation.RectBounds().front();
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

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace

HostLifeRules::HostLifeRules(Tools::SceneHost& host, HostLifeModel& model)
    : m_host(host), m_model(model), m_cpuBound(kFrameCpuSeconds * double(TimeLimit(std::chrono::seconds(1)).count())) {}

void HostLifeRules::Fail(const std::string& rule, const std::string& text) {
  for (Failure& failure : m_failures) {
    if (failure.rule != rule) continue;
    ++failure.count;
    return;
  }
  m_failures.push_back(
      Failure{rule, m_model.frame, text + (m_model.playing.empty() ? "" : "; playing " + m_model.playing), 1});
}

std::string HostLifeRules::Text() const {
  std::ostringstream text;
  for (const Failure& failure : m_failures) {
    text << failure.rule << " frame " << failure.frame << ": " << failure.text;
    if (failure.count > 1) text << " (and " << failure.count - 1 << " more)";
    text << "\n";
  }
  return text.str();
}

void HostLifeRules::AfterFrame(float dt, double cpu) {
  m_longestFrameCpu = std::max(m_longestFrameCpu, cpu);
  if (cpu > m_cpuBound) {
    std::ostringstream text;
    text << "the host frame took " << cpu * 1000.0 << " ms of the host thread's CPU (bound " << m_cpuBound * 1000.0
         << " ms)";
    Fail("frame-cpu", text.str());
  }
  auto& engine = dynamic_cast<KxMapEngine&>(m_host.Engine());
  const std::shared_ptr<KxMapCanvas> main = m_host.Canvas();
  if (!main) return;
  std::vector<std::pair<std::string, const IKxMapEngine::View*>> views = {{"main view", m_host.View()}};
  if (m_model.overview) views.emplace_back("overview", m_model.overview);
  for (const auto& view : views) {
    const std::shared_ptr<KxMapCanvas> canvas = engine.ViewIdToCanvas(view.second);
    if (!canvas) continue;
    CheckViewState(view.first, view.second, *canvas);
    CheckGround(view.first, *canvas, dt);
    CheckCopies(view.first, *canvas, dt);
  }
  CheckTaps(*main);
  CheckGroups(*main, dt);
  CheckFollow();
  if (m_model.frame % 30 == 0) CheckBounds(*main);
}

void HostLifeRules::CheckViewState(const std::string& name, const void* view, const KxMapCanvas& canvas) {
  IKxMapEngine::EngineState s;
  if (!m_host.Engine().GetViewState(static_cast<const IKxMapEngine::View*>(view), s)) {
    Fail("view-state", name + ": no state");
    return;
  }
  std::ostringstream out;
  const KxMapConf& conf = *canvas.Configuration();
  const double lowest = conf.GetParamNoLog<double>("view.default_zoom_lower_bound").GetOr(-3.0);
  const double highest = conf.GetParamNoLog<double>("view.default_zoom_upper_bound").GetOr(20.0);
  const double finite[] = {s.m_latitude,    s.m_longitude,   s.m_heading, s.m_height,
                           s.m_fieldOfView, s.m_declination, s.m_zoom};
  for (double value : finite) {
    if (!std::isfinite(value)) out << " a value is not finite;";
  }
  if (std::fabs(s.m_latitude) > 85.06) out << " latitude " << s.m_latitude << ";";
  if (s.m_longitude < -180.0 || s.m_longitude >= 180.0) out << " longitude " << s.m_longitude << ";";
  if (s.m_zoom < lowest - 0.01 || s.m_zoom > highest + 0.01)
    out << " zoom " << s.m_zoom << " beyond [" << lowest << ", " << highest << "];";
  if (s.m_declination < -90.01f || s.m_declination > -0.99f) out << " tilt " << s.m_declination << ";";
  if (!(s.m_fieldOfView > 0.0f && s.m_fieldOfView < 180.0f)) out << " field of view " << s.m_fieldOfView << ";";
  if (!out.str().empty()) Fail("view-state", name + ":" + out.str());
}

void HostLifeRules::CheckGround(const std::string& name, const KxMapCanvas& canvas, float dt) {
  GroundWatch& watch = m_ground[name];
  watch.grace -= dt;
  if (!canvas.ShowTerrain()) {
    watch = GroundWatch();
    return;
  }
  const eKxMapLoadedCriteria criteria = KxMapGetRasterRenderCriteria(canvas.GetRasterState());
  const auto groundAt = [&canvas, criteria](const Kx::math::Point3<double>& p) -> std::optional<double> {
    const std::shared_ptr<KxMapTile> tile = canvas.ViewingAlgorithm()->RenderableTileAtPoint(criteria, p);
    if (!tile) return std::nullopt;
    return double(tile->ElevationAtPoint(p));
  };
  const Kx::math::Point3<double> origin = canvas.CameraManager()->GetMasterCamera().GetOrigin().Raw();
  const double lat = Kx::math::globalToLat(origin);
  const double perMetre = Kx::math::metersToGlobalAtLat(1.0f, lat);
  // New heights under a camera that stands still: the camera rises or sinks
  // onto them, as the view eases it, within a second.
  const std::optional<double> before = watch.origin ? groundAt(*watch.origin) : std::nullopt;
  if (!watch.origin || before.has_value() != watch.ground.has_value() ||
      (before && std::fabs(*before - *watch.ground) > 0.5 * perMetre))
    watch.grace = float(KxMapCanvas::kElevationEaseSeconds) + 0.1f;
  const std::optional<double> ground = groundAt(origin);
  watch.origin = origin;
  watch.ground = ground;
  if (!ground || watch.grace > 0.0f || origin[2] >= *ground - 3.0 * perMetre) return;
  std::ostringstream text;
  text << name << ": the camera at " << origin[2] / perMetre << " m, the ground under it at " << *ground / perMetre
       << " m (" << lat << ", " << Kx::math::globalToLon(origin) << "), " << m_model.clock - m_model.cameraCallAt
       << " s after \"" << m_model.lastCall << "\"";
  Fail("ground", text.str());
}

void HostLifeRules::CheckCopies(const std::string& name, const KxMapCanvas& canvas, float dt) {
  std::string copy;
  float& run = m_copiesFor[name];
  if (PlacedCopies(canvas, &copy) == 0) {
    run = 0.0f;
    return;
  }
  run += dt;
  if (run > 0.1f + 1e-4f) Fail("one-copy", name + ": \"" + copy + "\" placed twice for " + std::to_string(run) + " s");
}

void HostLifeRules::CheckTaps(const KxMapCanvas& canvas) {
  const ::testing::AssertionResult taps = m_taps.Look(m_host.Engine(), m_host.View(), canvas);
  if (!taps) Fail("taps", taps.message());
}

void HostLifeRules::CheckGroups(const KxMapCanvas& canvas, float dt) {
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
      for (const auto& b : members) {
        if (&a == &b) continue;
        const float margin = 8.0f;
        overlaps =
            overlaps || (std::fabs(a.second.x - b.second.x) <= a.second.halfWidth + b.second.halfWidth + margin &&
                         std::fabs(a.second.row - b.second.row) <= a.second.halfHeight + b.second.halfHeight + margin);
      }
      if (overlaps) continue;
      std::ostringstream text;
      text << "pin " << a.first << " at (" << int(a.second.x) << ", " << int(a.second.row)
           << ") overlaps no other member of its group icon";
      const auto icon = Place(*presentation, width, height);
      if (icon) text << " drawn at (" << int(icon->x) << ", " << int(icon->row) << ")";
      apart = text.str();
    }
  }
  if (apart.empty()) {
    m_groupsApartFor = 0.0f;
    return;
  }
  m_groupsApartFor += dt;
  if (m_groupsApartFor > 2.0f) Fail("group-overlaps", apart + " for " + std::to_string(m_groupsApartFor) + " s");
}

void HostLifeRules::CheckFollow() {
  if (!m_model.liftedAt || m_model.touching) return;
  const double lifted = *m_model.liftedAt;
  if (m_model.cameraCallAt >= lifted || m_model.interaction != IKxMapEngine::eInteractionMode_FollowVehicle) {
    m_model.liftedAt.reset();
    return;
  }
  const std::shared_ptr<KxMapCanvas> canvas = m_host.Canvas();
  if (m_model.clock < lifted + canvas->CameraManager()->TransitionTime() + 2.0) return;
  m_model.liftedAt.reset();
  IKxMapEngine::EngineState s;
  if (!m_host.Engine().GetViewState(m_host.View(), s)) return;
  const double north = (s.m_latitude - s.m_vehicleLatitude) * kMetresPerDegree;
  const double east =
      (s.m_longitude - s.m_vehicleLongitude) * kMetresPerDegree * std::cos(s.m_latitude * kRadiansPerDegree);
  const double off = std::hypot(north, east);
  const bool headingUp = m_model.rendering == IKxMapEngine::eRenderingMode_3DHeadingUp ||
                         m_model.rendering == IKxMapEngine::eRenderingMode_2DHeadingUp;
  const double turned = std::fabs(Kx::math::wrapDeg(double(s.m_heading) - double(s.m_vehicleHeading)));
  if (off <= 3.0 && (!headingUp || turned <= 3.0)) return;
  std::ostringstream text;
  text << "lifted at " << lifted << " s while following: the camera " << off << " m from the vehicle";
  if (headingUp) text << ", its heading " << s.m_heading << " against the vehicle's " << s.m_vehicleHeading;
  Fail("follow-lift", text.str());
}

void HostLifeRules::CheckBounds(const KxMapCanvas& canvas) {
  // The host's pins the placement lists, each entry counted.
  std::set<const IKxMapEngine::Pickable*> ours;
  for (const auto& pin : m_model.pins) ours.insert(pin.pickable.get());
  for (const auto& pin : m_model.gone) ours.insert(pin.pickable.get());
  size_t listed = 0;
  for (const Presentation& presentation : *canvas.CullSystem()->GetVisibleObjectList()) {
    if (presentation && ours.count(presentation->CullObjectModel()->GetPickable().get())) ++listed;
  }
  size_t known = 0;
  for (const auto& entry : canvas.CullSystem()->SystemObjectMap()) {
    if (entry.second && ours.count(entry.second->CullObjectModel()->GetPickable().get())) ++known;
  }
  const size_t alive = m_model.pins.size();
  if (std::max(listed, known) > 2 * alive + 4) {
    std::ostringstream text;
    text << alive << " pins alive, the placement lists " << listed << " of the host's pins and knows " << known;
    Fail("objects-bounded", text.str());
  }
  // The first counts are those of the first complete picture.
  IKxMapEngine::EngineState state;
  const bool complete = m_host.Engine().GetViewState(m_host.View(), state) && state.m_sceneComplete;
  const GlObjectCount gl = CountGlObjects();
  if (!m_glFirst && complete) m_glFirst = gl;
  if (m_glFirst && gl.Total() > 4 * m_glFirst->Total() + 512)
    Fail("gl-bounded", gl.Text() + " GL objects against " + m_glFirst->Text() + " at first");
  const size_t heap = HeapInUse();
  if (!m_heapFirst && complete) m_heapFirst = heap;
  if (m_heapFirst && heap > 2 * *m_heapFirst + (size_t(128) << 20))
    Fail("memory-bounded",
         std::to_string(heap >> 20) + " MiB of heap against " + std::to_string(*m_heapFirst >> 20) + " MiB at first");
}

}  // namespace Test
}  // namespace Kx
