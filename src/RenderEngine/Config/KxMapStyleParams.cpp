/*
 * Only stores its arguments; looking settings up is left to the derived classes.
 */
#include "RenderEngine/Config/KxMapStyleParams.h"

KxMapStyleParams::KxMapStyleParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                                   unsigned zoomLevel)
    : m_config(configuration), m_styleKey(key), m_zoomLevel(zoomLevel) {}
