#pragma once
// The traffic incident behind an incident icon, as its source described it.
#include <string>

#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/IKxMapEngine.h"

class KxMapPickableTrafficIncident : public IKxMapEngine::Pickable {
 public:
  // The id widens with its sign.
  KxMapPickableTrafficIncident(int severity, bool laneClosed, std::string incidentType, eKxMapLayer layer,
                               const std::string& firstCrossStreet, const std::string& secondCrossStreet,
                               const std::string& message, int id);

  int Severity() const { return m_severity; }
  bool LaneClosed() const { return m_laneClosed; }
  const std::string& IncidentType() const { return m_incidentType; }
  // The layer of the incident's icon.
  eKxMapLayer Layer() const { return m_layer; }
  const std::string& FirstCrossStreet() const { return m_firstCrossStreet; }
  const std::string& SecondCrossStreet() const { return m_secondCrossStreet; }
  const std::string& Message() const { return m_message; }

 private:
  int m_severity;
  bool m_laneClosed;
  std::string m_incidentType;
  eKxMapLayer m_layer;
  std::string m_firstCrossStreet;
  std::string m_secondCrossStreet;
  std::string m_message;
};
