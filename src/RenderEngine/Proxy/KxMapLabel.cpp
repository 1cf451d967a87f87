#include "RenderEngine/Proxy/KxMapLabel.h"

KxMapLabel::KxMapLabel(const std::string& styleKey, const std::basic_string<unsigned int>& text,
                       const Kx::math::Point3<double>& point)
    : m_styleKey(styleKey), m_text(text), m_points{point} {}
