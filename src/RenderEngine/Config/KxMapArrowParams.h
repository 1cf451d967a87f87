#pragma once
// The style of the turn arrows drawn on a route: colours, how far an arrow
// reaches along the route, and its outer and inner widths per zoom level.
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapStyleParams.h"

class KxMapArrowParams : public KxMapStyleParams {
 public:
  // Read at zoom level 0. The widths come from the style key alone: a style
  // without its own arrays has no widths (logged as not found, unless the
  // configuration lacks the style altogether).
  KxMapArrowParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key);

  unsigned char GetOuterColorRed() const { return m_outerColor.r; }
  unsigned char GetOuterColorGreen() const { return m_outerColor.g; }
  unsigned char GetOuterColorBlue() const { return m_outerColor.b; }
  unsigned char GetOuterColorAlpha() const { return m_outerColor.a; }
  void SetOuterColor(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha) {
    m_outerColor = KxMapColor(red, green, blue, alpha);
  }
  unsigned char GetInnerColorRed() const { return m_innerColor.r; }
  unsigned char GetInnerColorGreen() const { return m_innerColor.g; }
  unsigned char GetInnerColorBlue() const { return m_innerColor.b; }
  unsigned char GetInnerColorAlpha() const { return m_innerColor.a; }
  void SetInnerColor(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha) {
    m_innerColor = KxMapColor(red, green, blue, alpha);
  }

  double LengthBackward() const { return m_lengthBackward; }
  void SetLengthBackward(double length) { m_lengthBackward = length; }
  double LengthForward() const { return m_lengthForward; }
  void SetLengthForward(double length) { m_lengthForward = length; }
  bool DetachedHead() const { return m_detachedHead; }
  bool StretchRight() const { return m_stretchRight; }
  void SetStretchRight(bool stretch) { m_stretchRight = stretch; }

  // Entry i is the width at zoom level i; the lists may differ in length.
  const std::vector<double>& OuterWidths() const { return m_outerWidths; }
  const std::vector<double>& InnerWidths() const { return m_innerWidths; }

 private:
  KxMapColor m_outerColor{128, 51, 51, 255};
  KxMapColor m_innerColor{255, 144, 0, 255};
  double m_lengthBackward = 0.0;
  double m_lengthForward = 0.0;
  // As the built-in default arrow style has it, for documents that give none.
  bool m_detachedHead = true;
  bool m_stretchRight = false;
  std::vector<double> m_outerWidths;
  std::vector<double> m_innerWidths;
};
