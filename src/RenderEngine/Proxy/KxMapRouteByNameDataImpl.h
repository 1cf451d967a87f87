#pragma once
// The receiver of the routes of one name: its completion replaces only the
// view's routes of that name.
#include <memory>
#include <string>

#include "RenderEngine/Proxy/KxMapRouteData.h"

class KxMapRouteByNameDataImpl : public KxMapRouteData {
 public:
  KxMapRouteByNameDataImpl(const std::string& name, const std::shared_ptr<KxMapCanvas>& canvas,
                           const std::shared_ptr<KxMapStyleParamsFactory>& styleFactory);

  void ClearRoutes(KxMapCanvas& canvas) const override;
  bool Replaces(const std::string& name) const override;

 private:
  std::string m_name;
};
