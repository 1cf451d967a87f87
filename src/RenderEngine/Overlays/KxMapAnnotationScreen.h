#pragma once
// A screen annotation: an icon with an optional text, drawn at constant
// pixel size at the screen position of a world point, or of the vehicle when
// it is on the vehicle's layer. A group of them can bloom (fan out on a
// circle around their common point, growing from nothing to full size) and
// shrivel back; the camera places each one from its world position and
// bloom state.
//
// Geometry is built once, on the first GetVBO at which the text's glyphs are
// in the atlas (a text refused cells leaves the icon built alone until they
// come), in pixels around the anchor (y up): the icon as a triangle strip,
// then an outline copy and the text as triangle lists.
//
// Threads: made on a host thread; Update, GetVBO and the builds run on the
// rendering thread, and picking (Hit) on a host thread with the view's
// update held off. Host threads may switch the flags (atomic) and move the
// annotation at any time: the world position has its own mutex, and a move
// of the vehicle waits for the next Update, so the vehicle is only touched on
// the rendering thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Gpu/KxMapIconTextureInfo.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Text/KxMapGlyphRequest.h"
#include "RenderEngine/Text/KxMapGlyphString.h"
#include "foundation/Math/DM5Position.h"
#include "foundation/Math/Vertex.h"

class KxMapCamera;
class KxMapGlyphServer;
class KxMapScreenIcon;
class KxMapVehicle;

namespace Kx {
namespace Foundation {
class Topic;
}
namespace annotationScreen {
// "KxMapAnnotationScreen"
extern Foundation::Topic masTopic;
}  // namespace annotationScreen
}  // namespace Kx

class KxMapAnnotationScreen : public std::enable_shared_from_this<KxMapAnnotationScreen> {
 public:
  enum eState : int32_t { eState_Idle = 0, eState_Blooming = 1, eState_Shrivelling = 2 };

  struct BloomData {
    float fraction;   // 0 to 1
    uint32_t index;   // place of this annotation in its bloom group
    uint32_t count;   // members of the group
    float radius;     // of the fan, in points (1/72 inch)
  };

  using IconTextureInfo = KxMapIconTextureInfo;
  // R, G, B, A bytes, u, v (signed 16-bit), x, y, z.
  using VertexType = Kx::math::Vertex<4, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  using VBO = KxMapVBO<VertexType>;
  // Vertex ranges [0, 1) icon, [2, 3) outline, [4, 5) text.
  using Segments = std::array<uint32_t, 6>;

  // The vehicle is given for the vehicle's layer only. Until its first
  // Bloom the annotation counts as member 0 of a group of 1.
  KxMapAnnotationScreen(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                        const std::shared_ptr<KxMapScreenIcon>& screenIcon,
                        const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                        const std::shared_ptr<KxMapVehicle>& vehicle, const std::string& name, eState state);
  KxMapAnnotationScreen(const KxMapAnnotationScreen&) = delete;
  KxMapAnnotationScreen& operator=(const KxMapAnnotationScreen&) = delete;

  // Rendering thread, once a frame: moves the vehicle to a position set
  // since the last call, then advances the bloom fraction by dt over the
  // bloom duration, within [0, 1]. The state stays when the fraction
  // reaches an end.
  void Update(float dt);
  // Starts a bloom from nothing: index of count, fanning out to radius points.
  void Bloom(uint32_t index, uint32_t count, float radius);
  // Shrinks back towards the common point, from the current fraction.
  void Shrivel();
  eState GetState() const { return m_state; }
  // A bloom or shrivel still under way: the next Update moves the icon.
  bool IsBlooming() const;
  BloomData GetBloomData() const { return {m_bloomFraction, m_bloomIndex, m_bloomCount, m_bloomRadius}; }

  void SetEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }
  bool IsEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
  void SetDrawMe(bool drawMe) { m_drawMe.store(drawMe, std::memory_order_relaxed); }
  bool GetDrawMe() const { return m_drawMe.load(std::memory_order_relaxed); }

  // With a vehicle: the vehicle's position, and a new position moves the
  // vehicle at the next Update. Without: the annotation's own position.
  void SetWorldPos(const Kx::math::DM5Position& position);
  Kx::math::DM5Position GetWorldPos() const;

  // Rendering thread: builds everything on the first call that finds the
  // text's glyphs loaded; empty until then, or the icon alone while the
  // text is refused cells.
  const std::shared_ptr<VBO>& GetVBO();
  const Segments& GetSegment() const { return m_segments; }
  // The two steps of the build: the icon quad, and the text in a colour.
  void BuildIcon();
  void BuildText(KxMapColor color);

  // A touch at pixel (x, y) (from the top-left corner). Inside the icon:
  // distance 0 and the touch in icon pixels from its lower-left corner.
  // Outside: the distance to the icon. Every value stays the largest float
  // when the annotation has no placement (behind the eye, or shrivelled to
  // nothing).
  IKxMapEngine::AnnotationSearchResult Hit(unsigned x, unsigned y, const KxMapCamera& camera) const;

  eKxMapLayer GetLayer() const { return m_layer; }
  const std::shared_ptr<IconTextureInfo>& GetIconTextureInfo() const { return m_iconTexture; }
  const std::shared_ptr<KxMapVehicle>& GetVehicle() const { return m_vehicle; }
  void AttachPickable(const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) { m_pickable = pickable; }
  const std::shared_ptr<const IKxMapEngine::Pickable>& GetPickable() const { return m_pickable; }

 private:
  float m_iconWidth = 0;
  float m_iconHeight = 0;
  // The anchor inside the icon: the icon spans -x to width - x and -y to
  // height - y around it.
  float m_iconX = 0;
  float m_iconY = 0;
  // Guards the world position, the pending vehicle position and the screen
  // icon's position, which host threads set.
  mutable std::mutex m_positionMutex;
  Kx::math::DM5Position m_worldPos{0.0, 0.0, 0.0};
  std::optional<Kx::math::DM5Position> m_pendingVehiclePosition;
  std::atomic<bool> m_enabled{true};
  std::atomic<bool> m_drawMe{true};
  eKxMapLayer m_layer = eKxMapLayer_NoLayer;
  // Released once the buffer with the text exists.
  std::shared_ptr<KxMapScreenIcon> m_screenIcon;
  std::weak_ptr<KxMapGlyphServer> m_glyphServer;
  KxMapGlyphString m_glyphs;
  // What the text asked of the atlas when it was last refused; none before.
  std::optional<KxMapGlyphRequest> m_refusedRequest;
  std::shared_ptr<std::vector<VertexType>> m_vertices;
  std::shared_ptr<VBO> m_vbo;
  std::shared_ptr<KxMapVehicle> m_vehicle;
  Segments m_segments{};
  std::shared_ptr<const IKxMapEngine::Pickable> m_pickable;
  std::shared_ptr<IconTextureInfo> m_iconTexture;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  eState m_state;
  float m_bloomFraction = 0.0f;
  float m_bloomDuration = 1.0f;
  uint32_t m_bloomIndex = 0;
  uint32_t m_bloomCount = 1;
  float m_bloomRadius = 0.0f;
};
