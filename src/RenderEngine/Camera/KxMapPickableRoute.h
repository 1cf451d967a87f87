#pragma once
// A route under a touch, by name.
#include <string>

#include "RenderEngine/IKxMapEngine.h"

class KxMapPickableRoute : public IKxMapEngine::Pickable {
 public:
  explicit KxMapPickableRoute(const std::string& routeName) : Pickable(0), m_routeName(routeName) {}

  const std::string& RouteName() const { return m_routeName; }

 private:
  std::string m_routeName;
};
