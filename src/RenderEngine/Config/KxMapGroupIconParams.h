#pragma once
// The look of the group icon that stands for colliding annotations of one
// super group. Unlike the other styles it keeps live handles into the view
// configuration (a later merge is seen by every holder) and has neither a
// zoom level nor a default style. One object per super group is kept in the
// configuration itself, under the super group's name, so all annotations of
// the group share it.
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapConf;

class KxMapGroupIconParams {
 public:
  // Looks up every field under `superGroup` + suffix; a missing key is logged
  // by the configuration and leaves its handle empty. The configuration must
  // not be empty.
  KxMapGroupIconParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& superGroup);

  // True when every handle the group-icon builder and the cull system
  // dereference is present: all but bold, italic, the text spacing and the
  // alignment, which have fallbacks.
  bool HasValues() const;
  // HasValues, and the alignment is "center", "left" or "right" and the
  // animation type one of the three transitions.
  bool isValid() const;

  KxMapConfHandle<double> m_priority;
  KxMapConfHandle<std::string> m_iconName;
  KxMapConfHandle<std::string> m_text;
  KxMapConfHandle<std::string> m_fontFace;
  KxMapConfHandle<bool> m_fontBold;
  KxMapConfHandle<bool> m_fontItalic;
  KxMapConfHandle<double> m_fontSize;
  KxMapConfHandle<double> m_fontHaloSize;
  KxMapConfHandle<double> m_renderSize;
  KxMapConfHandle<std::string> m_textColor;  // the colour text as stored
  KxMapConfHandle<std::string> m_outlineColor;
  KxMapConfHandle<double> m_textX;
  KxMapConfHandle<double> m_textY;
  KxMapConfHandle<double> m_iconX;
  KxMapConfHandle<double> m_iconY;
  KxMapConfHandle<double> m_iconW;
  KxMapConfHandle<double> m_iconH;
  KxMapConfHandle<double> m_texCoordLeft;
  KxMapConfHandle<double> m_texCoordBottom;
  KxMapConfHandle<double> m_texCoordRight;
  KxMapConfHandle<double> m_texCoordTop;
  KxMapConfHandle<std::string> m_textAlignment;
  KxMapConfHandle<std::string> m_immunityGroup;
  KxMapConfHandle<bool> m_alwaysVisible;
  KxMapConfHandle<double> m_textOverallSpace;
  // Read once; it does not follow the configuration.
  eAnnotationTransitionType m_animationType = eAnnotationTransitionType_Resizing;
};
