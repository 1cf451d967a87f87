#pragma once
// The annotation record of a 3D model placed on the map (or on the
// vehicle): its position and layer, its enabled and draw flags, the cull
// object and the render data that the model's builder hands over. Flags set
// before the model is delivered are remembered and applied on delivery.
//
// The builder and the renderers use it on the rendering thread; host
// threads switch the flags at any time. Flags and render data share one
// small mutex, so a switch and a delivery never miss each other.
#include <memory>
#include <mutex>

#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "foundation/Math/Point.h"

class KxMap3DModelBuilder;
class KxMapCullObject;
class KxMapTexture;
template <typename B>
class KxMapRenderData;

class KxMapAnnotationModel {
 public:
  using RenderData = KxMapRenderData<KxMap3DModelBuilder>;

  // position: global x, global y and elevation.
  KxMapAnnotationModel(const Kx::math::Point3<double>& position, eKxMapLayer layer);
  KxMapAnnotationModel(const KxMapAnnotationModel&) = delete;
  KxMapAnnotationModel& operator=(const KxMapAnnotationModel&) = delete;

  eKxMapLayer GetLayer() const { return m_layer; }
  const Kx::math::Point3<double>& GetPosition() const { return m_position; }
  // Rendering thread: empty until the model is delivered.
  const std::shared_ptr<RenderData>& GetRenderData() const { return m_renderData; }
  // Rendering thread: replaces the render data and applies the flags to the
  // cull object it carries.
  void SetRenderData(const std::shared_ptr<RenderData>& renderData);
  // The model's cull object, given by its builder.
  std::shared_ptr<KxMapCullObject> GetCullObject() const;
  void SetCullObject(const std::shared_ptr<KxMapCullObject>& cullObject);
  // The model's texture; empty while there is no render data.
  std::shared_ptr<KxMapTexture> GetTexture() const;

  // Any thread. Reach the cull object once the model is delivered.
  void SetEnabled(bool enabled);
  bool IsEnabled() const;
  void SetDrawMe(bool drawMe);
  bool GetDrawMe() const;

 private:
  mutable std::mutex m_mutex;
  bool m_enabled = true;
  bool m_drawMe = true;
  const Kx::math::Point3<double> m_position;
  std::shared_ptr<RenderData> m_renderData;
  const eKxMapLayer m_layer;
  std::shared_ptr<KxMapCullObject> m_cullObject;
};
