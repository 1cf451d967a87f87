/*
 * Narrows a route receiver to one name. Clearing and the replacement test both use m_name and must
 * agree, so that marks end just for the names whose routes were replaced.
 */
#include "RenderEngine/Proxy/KxMapRouteByNameDataImpl.h"

#include "RenderEngine/Engine/KxMapCanvas.h"

KxMapRouteByNameDataImpl::KxMapRouteByNameDataImpl(const std::string& name, const std::shared_ptr<KxMapCanvas>& canvas,
                                                   const std::shared_ptr<KxMapStyleParamsFactory>& styleFactory)
    : KxMapRouteData(canvas, styleFactory), m_name(name) {}

void KxMapRouteByNameDataImpl::ClearRoutes(KxMapCanvas& canvas) const { canvas.ClearRoutes(m_name); }

bool KxMapRouteByNameDataImpl::Replaces(const std::string& name) const { return name == m_name; }
