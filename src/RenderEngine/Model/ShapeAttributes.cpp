/*
 * Setters that change a shape's colour and mark it as set; an alpha alone marks it too, even when
 * no colour was chosen.
 */
#include "RenderEngine/Model/ShapeAttributes.h"

namespace Kx {
namespace openGLMap {

ShapeAttributes::ShapeAttributes(const std::string& styleName) : m_styleName(styleName) {}

void ShapeAttributes::SetColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  m_color = KxMapColor(r, g, b, a);
  m_colorSet = true;
}

void ShapeAttributes::SetAlpha(unsigned char alpha) {
  m_color.a = alpha;
  m_colorSet = true;
}

}  // namespace openGLMap
}  // namespace Kx
