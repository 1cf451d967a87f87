/*
 * Sets up a cull object without bounds, then combines its switches, live flag and bounds into one
 * enabled answer.
 */
#include "RenderEngine/Engine/KxMapCullObject.h"

KxMapCullObject::KxMapCullObject(const Kx::math::Point3<double>& position,
                                 const std::shared_ptr<KxMapCullPriority>& priority,
                                 const std::string& immunityGroupName, const std::shared_ptr<const bool>& showFlag)
    : m_priorityPtr(priority), m_immunityGroupName(immunityGroupName), m_position(position), m_showFlag(showFlag) {}

bool KxMapCullObject::IsEnabled() const {
  // A null flag counts as shown; m_immunityEnabled starts false, so even an object with bounds
  // stays disabled until SetImmunityEnabled(true).
  return (!m_showFlag || *m_showFlag) && m_enabled && m_immunityEnabled &&
         (!m_rectBounds.empty() || !m_boxBounds.empty());
}
