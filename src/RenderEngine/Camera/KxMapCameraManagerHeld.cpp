// What fingers hold against the host's calls: a call made while fingers are
// down changes none of the parts of the picture they hold until the last of
// them lifts; then it is made, smoothly, from where they left the picture.
#include <memory>
#include <utility>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Overlays/KxMapPath.h"
#include "foundation/Log.h"

using Kx::cameraManager::mcTopic;
using Kx::Foundation::LogLevel_Info;
using Part = KxMapCameraAttributes::Part;

namespace {

bool TakesPairs(IKxMapEngine::eInteractionMode mode) {
  return mode == IKxMapEngine::eInteractionMode_PanAndZoom || mode == IKxMapEngine::eInteractionMode_RotateAroundPt ||
         mode == IKxMapEngine::eInteractionMode_FreeLook;
}

}  // namespace

unsigned KxMapCameraManager::Held() const {
  if (!m_touching) return 0;
  // Read under the state mutex, which whoever changes the modes holds too
  // (with the mode mutex, which the mode setters hold while they ask).
  const eInteractionMode mode = m_interactionMode;
  unsigned parts = 0;
  if (m_pairAnchored && TakesPairs(mode)) {
    const int bits = m_multiTouchMode;
    if (bits & IKxMapEngine::eMultiTouchMode_Zoom) parts |= Part::ePart_Zoom;
    if (bits & IKxMapEngine::eMultiTouchMode_Pan) parts |= Part::ePart_Place;
    if (bits & IKxMapEngine::eMultiTouchMode_Rotate) parts |= Part::ePart_Heading;
    if (bits & IKxMapEngine::eMultiTouchMode_Tilt) parts |= Part::ePart_Declination;
  }
  if (m_fingerDown) {
    if (mode == IKxMapEngine::eInteractionMode_PanAndZoom)
      parts |= Part::ePart_Place | Part::ePart_Zoom;
    else if (mode == IKxMapEngine::eInteractionMode_FollowVehicle || mode == IKxMapEngine::eInteractionMode_RotateAroundPt)
      parts |= Part::ePart_Heading | Part::ePart_Declination;
  }
  return parts;
}

// A call made at once for a part replaces what an earlier call kept for it
// while fingers held it (they may hold it no longer: a lift, a mode
// switched): the later call stands.

void KxMapCameraManager::AskPlace(const Point3d& place) {
  m_asked.path.reset();
  if (!(Held() & Part::ePart_Place)) {
    m_asked.place.reset();
    MoveOverMap(m_attributes, place);
    return;
  }
  m_asked.place = place;
  m_asked.seconds = CallBlendTime();
}

void KxMapCameraManager::AskZoom(float zoom) {
  if (!(Held() & Part::ePart_Zoom)) {
    m_asked.zoom.reset();
    SetTargetZoom(zoom);
    return;
  }
  m_asked.zoom = zoom;
  m_asked.seconds = CallBlendTime();
}

void KxMapCameraManager::AskHeading(float heading) {
  if (!(Held() & Part::ePart_Heading)) {
    m_asked.heading.reset();
    m_asked.steered &= ~static_cast<unsigned>(Part::ePart_Heading);
    m_attributes.SetHeading(heading);
    return;
  }
  m_asked.heading = heading;
  m_asked.seconds = CallBlendTime();
}

void KxMapCameraManager::AskSteering(unsigned parts) {
  const unsigned held = Held() & parts;
  if (held == 0) return;
  m_asked.steered |= held;
  m_asked.seconds = CallBlendTime();
}

void KxMapCameraManager::AskPath(const KxMapPath& path) {
  m_asked.place.reset();
  if (!(Held() & Part::ePart_Place)) {
    m_asked.path.reset();
    FlyAlongPath(path, CallBlendTime());
    return;
  }
  m_asked.path = std::make_shared<const KxMapPath>(path);
  m_asked.seconds = CallBlendTime();
}

KxMapCameraManager::Point3d KxMapCameraManager::PlaceAsked() const {
  return m_asked.place ? *m_asked.place : m_attributes.GetOrigin().Raw();
}

bool KxMapCameraManager::MakeWhatWasAsked() {
  const Asked asked = std::exchange(m_asked, Asked{});
  if (!asked.Any()) return false;
  // As any host call, it lands where it asks: the lifted fingers' movement
  // does not glide on.
  StopGlides();
  // What the fingers held and no call asked to steer stays as they left it,
  // but for a flight they took hold of, which goes on to the mode.
  const unsigned unsteered = m_heldFlight ? 0u : m_unsteered & ~asked.steered;
  if (asked.zoom) SetTargetZoom(*asked.zoom);
  if (asked.heading) m_attributes.SetHeading(*asked.heading);
  if (asked.place) MoveOverMap(m_attributes, *asked.place);
  if (asked.path) {
    FlyAlongPath(*asked.path, asked.seconds);
  } else {
    QueueTransition(m_masterCamera.GetAttributes(), asked.seconds);
  }
  m_unsteered = unsteered;
  KX_LOG(mcTopic, LogLevel_Info) << "Animation Started: HandleTouchEvent::END what was asked while fingers held it";
  return true;
}
