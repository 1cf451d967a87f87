#pragma once
// One thing that takes part in decluttering (a label, an icon, a model): its
// position, its shared priority, its immunity group and layer, and its bounds
// in its own model space. Tiles and annotations own cull objects; the cull
// systems wrap each one in a per-view presentation every frame.
#include <deque>
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "foundation/Math/OrientedBoundingBox.h"
#include "foundation/Math/OrientedBoundingRect.h"
#include "foundation/Math/Point.h"

// A priority several cull objects can share: a larger one wins a collision.
class KxMapCullPriority {
 public:
  explicit KxMapCullPriority(float value) : m_value(value) {}
  float Get() const { return m_value + m_bias; }
  float GetBias() const { return m_bias; }
  void SetBias(float bias) { m_bias = bias; }

 private:
  float m_value;
  float m_bias = 0;
};

class KxMapCullObject {
 public:
  // showFlag: a live configuration flag; when present and false the object
  // is not enabled.
  KxMapCullObject(const Kx::math::Point3<double>& position, const std::shared_ptr<KxMapCullPriority>& priority,
                  const std::string& immunityGroupName, const std::shared_ptr<const bool>& showFlag);
  virtual ~KxMapCullObject() = default;

  void SetEnabled(bool enabled) { m_enabled = enabled; }
  // Switched on and off by the owner, in an enabled immunity group, shown by
  // its flag, and with at least one bound.
  bool IsEnabled() const;
  // Written every frame by the cull systems.
  void SetImmunityEnabled(bool enabled) { m_immunityEnabled = enabled; }

  void AddBox(const Kx::math::OrientedBoundingBox<float>& box) { m_boxBounds.push_back(box); }
  void AddRect(const Kx::math::OrientedBoundingRect<float>& rect) { m_rectBounds.push_back(rect); }

  void SetAnnotationLayer(eKxMapLayer layer) { m_layer = layer; }
  eKxMapLayer GetAnnotationLayer() const { return m_layer; }

  // Set by the owning tile when it drops the list holding the object; every
  // cull system treats a removed object as gone.
  void SetRemoved(bool removed) { m_removed = removed; }
  bool IsRemoved() const { return m_removed; }

 private:
  bool m_enabled = true;
  bool m_immunityEnabled = false;
  std::shared_ptr<KxMapCullPriority> m_priorityPtr;
  std::string m_immunityGroupName;
  std::deque<Kx::math::OrientedBoundingBox<float> > m_boxBounds;
  std::deque<Kx::math::OrientedBoundingRect<float> > m_rectBounds;
  Kx::math::Point3<double> m_position;
  std::shared_ptr<const bool> m_showFlag;
  eKxMapLayer m_layer = eKxMapLayer_NoLayer;
  bool m_removed = false;
};
