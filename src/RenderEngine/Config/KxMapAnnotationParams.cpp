/*
 * Fills an annotation's fields from a configuration style and lets callers change them afterwards.
 * The constructor runs ReadStyle(), which reads key by key over the initial values and then has
 * BuildSuperGroupParams() find or create the parameters shared by the annotation's super group.
 * That step uses the group name read just before, so the order inside ReadStyle() matters. The
 * setters write the fields directly and return the object for chaining; none of them reads the
 * configuration again. The fixed rotation matrix is allocated the first time it is set.
 */
#include "RenderEngine/Config/KxMapAnnotationParams.h"

#include <cassert>
#include <cstdint>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "foundation/Log.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/Saturate.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_annotationTopic("KxMapAnnotationParams");

// The initial values in the class are in place before this body runs, so ReadStyle() can leave a
// field alone and it still has a defined value.
KxMapAnnotationParams::KxMapAnnotationParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                                             unsigned zoomLevel)
    : KxMapStyleParams(configuration, key, zoomLevel) {
  ReadStyle();
}

void KxMapAnnotationParams::ReadStyle() {
  // BuildSuperGroupParams() dereferences Config() unchecked and relies on this return.
  if (!Config()) return;
  KxMapStyleParamsUtil reader(Config(), GetStyleKey(), GetZoomLevel());
  reader.GetValue(".style", m_style);
  reader.GetValue(".icon_name", m_iconName);
  reader.GetValue(".priority", m_priority);
  reader.GetValue(".text_x", m_textX);
  reader.GetValue(".text_y", m_textY);
  reader.GetValue(".icon_x", m_iconX);
  reader.GetValue(".icon_y", m_iconY);
  reader.GetValue(".icon_w", m_iconWidth);
  reader.GetValue(".icon_h", m_iconHeight);
  reader.GetValue(".font_face", m_fontFace);

  // The two keys are read into separate bools and then joined as flags, so a style with both set
  // ends with bold and italic together. Both start false, which leaves the style regular when
  // neither is given.
  bool bold = false;
  bool italic = false;
  reader.GetValue(".font_bold", bold);
  reader.GetValue(".font_italic", italic);
  if (bold) m_fontFaceStyle |= eKxMapFontStyle_Bold;
  if (italic) m_fontFaceStyle |= eKxMapFontStyle_Italic;

  reader.GetValue(".font_size", m_fontSize);
  reader.GetValue(".font_halo_size", m_fontHaloSize);

  // Read as a double that starts at the current size, then narrowed through saturatingFloat: a
  // plain conversion is undefined for a double beyond the range of float.
  double renderSize = m_renderSize;
  StyleParamsUtil::GetValuePrivate(Config(), GetStyleKey(), ".render_size", reader.GetDefaultKey(), GetZoomLevel(),
                                   renderSize);
  m_renderSize = Kx::math::saturatingFloat(renderSize);

  reader.GetValue(".text_color", m_textColor);
  reader.GetValue(".outline_color", m_outlineColor);

  // "center" is the initial alignment, so only the other two change it.
  std::string alignment;
  reader.GetValue(".text_alignment", alignment);
  // The comparison is exact, so "Left" or an unknown word keeps the centre value 1.
  if (alignment == "left")
    m_textAlignment = 0;
  else if (alignment == "right")
    m_textAlignment = 2;

  // Must be read before BuildSuperGroupParams() is called below, which returns at once on an empty
  // name.
  reader.GetValue(".super_group", m_superGroup);
  reader.GetValue(".immunity_group", m_cullImmunityGroupName);
  reader.GetValue(".always_visible", m_alwaysVisible);

  std::string projection;
  reader.GetValue(".show_in_map", projection);
  // Any other text, "2D" in capitals included, keeps the initial setting of both projections.
  if (projection == "2d")
    ShowInMapProjection(eKxMapProjectionStyle_2D);
  else if (projection == "3d")
    ShowInMapProjection(eKxMapProjectionStyle_3D);
  else if (projection == "2d_and_3d")
    ShowInMapProjection(eKxMapProjectionStyle_2DAnd3D);

  // The four edges are read independently. A style that gives just a right edge of 0.5 keeps 0, 0
  // and 1 for the others, and TextureAtlased() then returns true.
  reader.GetValue(".texcoord_left", m_texCoordLeft);
  reader.GetValue(".texcoord_bottom", m_texCoordBottom);
  reader.GetValue(".texcoord_right", m_texCoordRight);
  reader.GetValue(".texcoord_top", m_texCoordTop);
  reader.GetValue(".animation_time", m_animationTime);

  // Only the first letter counts ("fast" fades); a letter that names no
  // transition leaves the type as it was.
  std::string animation;
  reader.GetValue(".animation_type", animation);
  if (!animation.empty()) {
    // Case counts here: "fade" selects fading, but "Fade" falls to the default case and keeps
    // resizing.
    switch (animation[0]) {
      case 'f': m_animationType = eAnnotationTransitionType_Fading; break;
      case 'r': m_animationType = eAnnotationTransitionType_Resizing; break;
      case 'd': m_animationType = eAnnotationTransitionType_Dropping; break;
      default: break;
    }
  }

  reader.GetValue(".cull_distance", m_cullDistance);
  reader.GetValue(".alpha_effect_value", m_alphaEffectValue);
  reader.GetValue(".text_overall_space", m_textOverallSpace);
  BuildSuperGroupParams();
  // A disabled style is still read in full, so SetIgnore(false) later yields a complete
  // annotation.
  reader.GetValue(".disabled", m_ignore);
}

// One group-icon object per super group and configuration, kept in the
// configuration under the group's name so that every annotation style of the
// group, at any zoom level and across factory resets, shares it.
void KxMapAnnotationParams::BuildSuperGroupParams() {
  // An annotation without a super group keeps an empty pointer, which is no error and is not
  // logged.
  if (m_superGroup.empty()) return;
  KxMapConf& conf = *Config();
  // A key of another kind under the name is logged by the lookup and leaves
  // the annotation without group parameters.
  if (auto stored = conf.GetParamOpt<KxMapGroupIconParams>(m_superGroup)) {
    m_superGroupParams = *stored;
    return;
  }
  // For a super group "poi" this is "poi.style". The kind is checked before anything is built, so
  // a name that belongs to another sort of style never becomes a group.
  const std::string styleKey = m_superGroup + ".style";
  auto style = conf.GetParam<std::string>(styleKey);
  // This failure and the next one store nothing in the configuration, so each later annotation
  // style of the group repeats the lookup and logs again.
  if (!style) {
    KX_LOG(s_annotationTopic, Kx::Foundation::LogLevel_Error)
        << "KxMapAnnotationParams: " << styleKey << ": failed to find style kind";
    return;
  }
  if (style.Get() != "super_group_icon") {
    KX_LOG(s_annotationTopic, Kx::Foundation::LogLevel_Error)
        << "KxMapAnnotationParams: " << styleKey << ": expected \"super_group_icon\"";
    return;
  }
  // The object is fully constructed before it is stored, so another thread that finds it under the
  // name never sees it half read.
  m_superGroupParams = std::make_shared<KxMapGroupIconParams>(Config(), m_superGroup);
  // Refused (and logged) when another thread stored its object first; this
  // annotation then keeps its own.
  conf.CreateParam(m_superGroup, m_superGroupParams);
}

KxMapAnnotationParams& KxMapAnnotationParams::SetCullImmunityGroupName(const std::string& name) {
  m_cullImmunityGroupName = name;
  return *this;
}

// Leaves the height as it was. The degrees are stored as given, with no wrapping or range check.
KxMapAnnotationParams& KxMapAnnotationParams::SetLatitudeLongitude(double latitude, double longitude) {
  m_latitude = latitude;
  m_longitude = longitude;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetLatitudeLongitudeHeight(double latitude, double longitude,
                                                                          double height) {
  m_latitude = latitude;
  m_longitude = longitude;
  m_height = height;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetText(const std::string& text) {
  m_text = text;
  return *this;
}

// The addition wraps for negative values: -1 becomes 0 and passes, while -2 becomes 0xFFFFFFFF and
// is refused. At the upper end 126 becomes 127 and passes, and eKxMapLayer_Max itself is refused.
KxMapAnnotationParams& KxMapAnnotationParams::SetAnnotationLayer(eKxMapLayer layer) {
  // -1 to 126: one unsigned comparison after shifting -1 to 0.
  if (static_cast<uint32_t>(layer) + 1u <= static_cast<uint32_t>(eKxMapLayer_Max)) {
    m_layer = layer;
    return *this;
  }
  KX_LOG(s_annotationTopic, Kx::Foundation::LogLevel_Error)
      << "Invalid layer enumeration, "
      << "setting to IKxMapEngine::eAnnotationLayer_NoLayer. "
      << "Max layer is " << static_cast<int>(eKxMapLayer_Max) << ", specified layer is " << static_cast<int>(layer);
  // A refused value also discards the layer set earlier, rather than leaving it in place.
  m_layer = eKxMapLayer_NoLayer;
  return *this;
}

// Kept apart from the priority of the style, so setting a new bias replaces the old one instead of
// adding to it.
KxMapAnnotationParams& KxMapAnnotationParams::SetPriorityBias(double bias) {
  m_priorityBias = bias;
  return *this;
}

// Stored without normalizing: 370 stays 370 and is not turned into 10.
KxMapAnnotationParams& KxMapAnnotationParams::SetRotation(double degrees) {
  m_rotation = degrees;
  return *this;
}

// Changes the stored style text alone. The fields read from the configuration at construction stay
// as they are.
KxMapAnnotationParams& KxMapAnnotationParams::SetStyle(const std::string& style) {
  m_style = style;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetIconName(const std::string& name) {
  m_iconName = name;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetTextX(int x) {
  m_textX = x;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetTextY(int y) {
  m_textY = y;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetIconX(int x) {
  m_iconX = x;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetIconY(int y) {
  m_iconY = y;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetIconWidth(int width) {
  m_iconWidth = width;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetIconHeight(int height) {
  m_iconHeight = height;
  return *this;
}

// Stores the float directly, replacing the size read from the style; the narrowing done in
// ReadStyle() is not needed here.
KxMapAnnotationParams& KxMapAnnotationParams::SetRenderSize(float size) {
  m_renderSize = size;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetTextColor(unsigned char red, unsigned char green,
                                                           unsigned char blue, unsigned char alpha) {
  m_textColor = KxMapColor(red, green, blue, alpha);
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetOutlineColor(unsigned char red, unsigned char green,
                                                              unsigned char blue, unsigned char alpha) {
  m_outlineColor = KxMapColor(red, green, blue, alpha);
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetAlwaysVisible(bool alwaysVisible) {
  m_alwaysVisible = alwaysVisible;
  return *this;
}

// ReadStyle() goes through this overload as well, so a later call simply replaces what the style
// chose.
KxMapAnnotationParams& KxMapAnnotationParams::ShowInMapProjection(eKxMapProjectionStyle projection) {
  m_mapProjection = projection;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetTexCoordLeft(double value) {
  m_texCoordLeft = value;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetTexCoordBottom(double value) {
  m_texCoordBottom = value;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetTexCoordRight(double value) {
  m_texCoordRight = value;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetTexCoordTop(double value) {
  m_texCoordTop = value;
  return *this;
}

// Exact comparison works because the edges are assigned and never calculated here. The answer is
// derived at each call, so restoring 0, 0, 1 and 1 makes it false again.
bool KxMapAnnotationParams::TextureAtlased() const {
  return m_texCoordLeft != 0.0 || m_texCoordBottom != 0.0 || m_texCoordRight != 1.0 || m_texCoordTop != 1.0;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetAnimationTime(double seconds) {
  m_animationTime = seconds;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetAnimationType(eAnnotationTransitionType type) {
  m_animationType = type;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetCullDistance(double distance) {
  m_cullDistance = distance;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetAlphaEffectValue(double value) {
  m_alphaEffectValue = value;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetAnnotationType(eKxMapAnnotationType type) {
  m_annotationType = type;
  return *this;
}

// Both ways of setting the matrix go through here, so it is allocated in one place. A copy taken
// while the pointer was still empty allocates its own matrix and stays independent of this object.
Kx::math::Matrix<float>& KxMapAnnotationParams::FixedRotationMatrix() {
  if (!m_fixedRotation) m_fixedRotation = std::make_shared<Kx::math::Matrix<float>>();
  return *m_fixedRotation;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetFixedAnnotationRotationMatrix(
    const std::shared_ptr<Kx::math::Matrix<float>>& matrix) {
  assert(matrix);
  // Copies the elements and not the pointer, so later changes to the caller's matrix do not reach
  // the annotation.
  FixedRotationMatrix() = *matrix;
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetFixedAnnotationRotationMatrix(const Kx::math::Vec3<float>& direction,
                                                                               const Kx::math::Vec3<float>& up) {
  // Assigns into the existing matrix, so holders of the shared pointer see the new rotation
  // without fetching it again.
  FixedRotationMatrix() = Kx::math::Matrix<float>::buildRotate(Kx::math::Rotate<float>{direction, up});
  return *this;
}

KxMapAnnotationParams& KxMapAnnotationParams::SetTextOverallSpace(double space) {
  m_textOverallSpace = space;
  return *this;
}

// Overrides what the ".disabled" key of the style said, in either direction.
KxMapAnnotationParams& KxMapAnnotationParams::SetIgnore(bool ignore) {
  m_ignore = ignore;
  return *this;
}
