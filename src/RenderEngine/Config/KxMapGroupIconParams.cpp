/*
 * Binds the fields of a super group's icon to handles in the view configuration and judges whether
 * they suffice to draw it. The constructor looks up each key, copies the animation type out as a
 * plain value and warns about an unusable alignment, but it never rejects the object. Callers
 * learn the outcome from HasValues, which tests presence, or from isValid, which also tests the
 * alignment's text and the animation type.
 */
#include "RenderEngine/Config/KxMapGroupIconParams.h"

#include "RenderEngine/Config/KxMapConf.h"
#include "foundation/Log.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_groupIconTopic("KxMapGroupIconParams");

namespace {

// The match is exact: "Left" or an empty text fails.
bool IsAlignment(const std::string& text) { return text == "center" || text == "left" || text == "right"; }

}  // namespace

KxMapGroupIconParams::KxMapGroupIconParams(const std::shared_ptr<KxMapConf>& configuration,
                                           const std::string& superGroup) {
  const KxMapConf& conf = *configuration;
  // Joins group and suffix without a separator, so each suffix brings its own dot: "poi" and
  // ".icon_x" give "poi.icon_x".
  auto key = [&superGroup](const char* suffix) { return superGroup + suffix; };
  m_priority = conf.GetParam<double>(key(".priority"));
  m_iconName = conf.GetParam<std::string>(key(".icon_name"));
  m_text = conf.GetParam<std::string>(key(".text"));
  m_fontFace = conf.GetParam<std::string>(key(".font_face"));
  // Bold, italic, the text's spacing and the animation may be left out
  // (the built-in group does): their absence is no fault to log.
  m_fontBold = conf.GetParamNoLog<bool>(key(".font_bold"));
  m_fontItalic = conf.GetParamNoLog<bool>(key(".font_italic"));
  m_fontSize = conf.GetParam<double>(key(".font_size"));
  m_fontHaloSize = conf.GetParam<double>(key(".font_halo_size"));
  m_renderSize = conf.GetParam<double>(key(".render_size"));
  m_textColor = conf.GetParam<std::string>(key(".text_color"));
  m_outlineColor = conf.GetParam<std::string>(key(".outline_color"));
  m_textX = conf.GetParam<double>(key(".text_x"));
  m_textY = conf.GetParam<double>(key(".text_y"));
  m_iconX = conf.GetParam<double>(key(".icon_x"));
  m_iconY = conf.GetParam<double>(key(".icon_y"));
  m_iconW = conf.GetParam<double>(key(".icon_w"));
  m_iconH = conf.GetParam<double>(key(".icon_h"));
  m_texCoordLeft = conf.GetParam<double>(key(".texcoord_left"));
  m_texCoordBottom = conf.GetParam<double>(key(".texcoord_bottom"));
  m_texCoordRight = conf.GetParam<double>(key(".texcoord_right"));
  m_texCoordTop = conf.GetParam<double>(key(".texcoord_top"));
  m_textAlignment = conf.GetParam<std::string>(key(".text_alignment"));
  m_immunityGroup = conf.GetParam<std::string>(key(".immunity_group"));
  m_alwaysVisible = conf.GetParam<bool>(key(".always_visible"));
  m_textOverallSpace = conf.GetParamNoLog<double>(key(".text_overall_space"));

  // The handle is local, so the type is fixed here. An absent key keeps the initial Resizing, and
  // an unknown text selects it too, without a warning.
  if (auto animation = conf.GetParamNoLog<std::string>(key(".animation_type"))) {
    const std::string text = animation.Get();
    if (text == "fading")
      m_animationType = eAnnotationTransitionType_Fading;
    else if (text == "dropping")
      m_animationType = eAnnotationTransitionType_Dropping;
    else
      m_animationType = eAnnotationTransitionType_Resizing;
  }

  // The handle is tested before Get, here and in the message: a stored "middle" is reported in
  // quotes, a missing key as nothing. The handle itself is left unchanged.
  if (!m_textAlignment || !IsAlignment(m_textAlignment.Get())) {
    const std::string alignmentKey = key(".text_alignment");
    const std::string found = m_textAlignment ? "\"" + m_textAlignment.Get() + "\"" : std::string("nothing");
    KX_LOG(s_groupIconTopic, Kx::Foundation::LogLevel_Warning)
        << "KxMapGroupIconParams: " << alignmentKey << ": expected one of left/center/right, found " << found;
  }
}

// Presence alone counts, so an always_visible of false or a size of 0 still passes.
bool KxMapGroupIconParams::HasValues() const {
  return m_priority && m_iconName && m_text && m_fontFace && m_fontSize && m_fontHaloSize && m_renderSize &&
         m_textColor && m_outlineColor && m_textX && m_textY && m_iconX && m_iconY && m_iconW && m_iconH &&
         m_texCoordLeft && m_texCoordBottom && m_texCoordRight && m_texCoordTop && m_immunityGroup &&
         m_alwaysVisible;
}

// The alignment is read again on each call, so a later merge can change the answer. The unsigned
// cast turns negative values into large ones, letting one comparison check both ends of the range.
bool KxMapGroupIconParams::isValid() const {
  return HasValues() && m_textAlignment && IsAlignment(m_textAlignment.Get()) &&
         static_cast<uint32_t>(m_animationType) < 3;
}
