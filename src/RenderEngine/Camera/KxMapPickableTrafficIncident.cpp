/*
 * Builds the pick result for an incident icon, taking in the source's whole description at
 * construction; the getters only read it.
 */
#include "RenderEngine/Camera/KxMapPickableTrafficIncident.h"

#include <utility>

// The type comes by value and is moved into place; the streets and the message come by reference
// and are copied.
KxMapPickableTrafficIncident::KxMapPickableTrafficIncident(int severity, bool laneClosed, std::string incidentType,
                                                           eKxMapLayer layer, const std::string& firstCrossStreet,
                                                           const std::string& secondCrossStreet,
                                                           const std::string& message, int id)
    : Pickable(static_cast<unsigned long long>(static_cast<long long>(id))),
      m_severity(severity),
      m_laneClosed(laneClosed),
      m_incidentType(std::move(incidentType)),
      m_layer(layer),
      m_firstCrossStreet(firstCrossStreet),
      m_secondCrossStreet(secondCrossStreet),
      m_message(message) {}
