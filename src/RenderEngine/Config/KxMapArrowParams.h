#pragma once
// The style of the turn arrows drawn on a route: colours, how far an arrow
// reaches along the route, and its outer and inner widths per zoom level.
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapStyleParams.h"

class KxMapArrowParams : public KxMapStyleParams {
 public:
  // Read at zoom level 0. The widths come from the style key alone: a style
  // without its own arrays has no widths.
  KxMapArrowParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key);

  unsigned char GetOuterColorRed() const { return m_outerRed; }
  unsigned char GetOuterColorGreen() const { return m_outerGreen; }
  unsigned char GetOuterColorBlue() const { return m_outerBlue; }
  unsigned char GetOuterColorAlpha() const { return m_outerAlpha; }
  void SetOuterColor(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha);
  unsigned char GetInnerColorRed() const { return m_innerRed; }
  unsigned char GetInnerColorGreen() const { return m_innerGreen; }
  unsigned char GetInnerColorBlue() const { return m_innerBlue; }
  unsigned char GetInnerColorAlpha() const { return m_innerAlpha; }
  void SetInnerColor(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha);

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
  unsigned char m_outerRed = 128;
  unsigned char m_outerGreen = 51;
  unsigned char m_outerBlue = 51;
  unsigned char m_outerAlpha = 255;
  unsigned char m_innerRed = 255;
  unsigned char m_innerGreen = 144;
  unsigned char m_innerBlue = 0;
  unsigned char m_innerAlpha = 255;
  double m_lengthBackward = 0.0;
  double m_lengthForward = 0.0;
  // As the built-in default arrow style has it, for documents that give none.
  bool m_detachedHead = true;
  bool m_stretchRight = false;
  std::vector<double> m_outerWidths;
  std::vector<double> m_innerWidths;
};
