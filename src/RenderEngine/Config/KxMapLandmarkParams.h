#pragma once
// The style of a 3D landmark building: its place in decluttering, its
// appear/disappear time, an alpha, and a live handle to the view's switch for
// showing landmarks (a later change of the switch is seen by every copy).
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Config/KxMapStyleParams.h"

class KxMapLandmarkParams : public KxMapStyleParams {
 public:
  // Read at zoom level 0.
  KxMapLandmarkParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key);

  const std::string& GetCullImmunityGroupName() const { return m_cullImmunityGroupName; }
  void SetCullImmunityGroupName(const std::string& name) { m_cullImmunityGroupName = name; }
  double GetPriorityBias() const { return m_priorityBias; }
  void SetPriorityBias(double bias) { m_priorityBias = bias; }
  double GetPriority() const { return m_priority; }
  double GetBiasedPriority() const { return m_priority + m_priorityBias; }
  double GetTransitionDuration() const { return m_transitionDuration; }
  void SetTransitionDuration(double seconds) { m_transitionDuration = seconds; }
  bool GetAlwaysVisible() const { return m_alwaysVisible; }
  void SetAlwaysVisible(bool alwaysVisible) { m_alwaysVisible = alwaysVisible; }
  // "view.defaults.show_landmarks"; empty when the configuration lacks it.
  KxMapConfHandle<bool> GetShowLandmarkParam() const { return m_showLandmarks; }
  double GetAlpha() const { return m_alpha; }
  void SetAlpha(double alpha) { m_alpha = alpha; }

 private:
  void ReadStyle();

  std::string m_cullImmunityGroupName = "landmark";
  double m_priorityBias = 0.0;
  double m_priority = 0.0;
  double m_transitionDuration = 0.0;
  bool m_alwaysVisible = false;
  KxMapConfHandle<bool> m_showLandmarks;
  // Opaque unless a document gives an alpha.
  double m_alpha = 1.0;
};
