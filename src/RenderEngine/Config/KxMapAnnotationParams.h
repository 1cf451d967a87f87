/*
 * Keeps an annotation's values in plain fields behind inline getters, with chaining setters for
 * those a caller may change. Construction is the one moment when the configuration is read into
 * them. A few answers, such as the biased priority and whether the texture is used in part, are
 * worked out from the fields at each call and so follow later sets. Nothing in the class locks, so
 * threads that share one object must order their calls themselves.
 */
#pragma once
// The style and placement of one annotation: an icon cut from a texture with
// an optional text, its position, layer and orientation, and how it takes
// part in decluttering. Read from a style key (fields the style leaves out
// come from its group's default style); the host's calls and the tile
// decoders then set the placement through the setters. Copies share the
// super-group parameters and the fixed rotation matrix.
#include <cstdint>
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapStyleParams.h"

// A declaration is enough for a shared pointer member. Code that looks inside the group parameters
// must include their own header.
class KxMapGroupIconParams;

namespace Kx {
namespace math {
// Matrix and Vec3 appear below just as pointers, references and parameters, so their definitions
// are not needed here.
template <typename T>
class Matrix;
template <typename T>
class Vec3;
}  // namespace math
}  // namespace Kx

// The implicit copy duplicates the plain fields, so setting a text or position on one copy leaves
// the others unchanged.
class KxMapAnnotationParams : public KxMapStyleParams {
 public:
  // Without a configuration every field keeps its initial value.
  KxMapAnnotationParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key, unsigned zoomLevel);

  // Empty when the style names no super group, when there was no configuration, or when the
  // group's parameters could not be found or built. Test it before use.
  const std::shared_ptr<KxMapGroupIconParams>& SuperGroupPtr() const { return m_superGroupParams; }

  const std::string& GetCullImmunityGroupName() const { return m_cullImmunityGroupName; }
  KxMapAnnotationParams& SetCullImmunityGroupName(const std::string& name);

  double GetLatitudeDegrees() const { return m_latitude; }
  double GetLongitudeDegrees() const { return m_longitude; }
  double GetHeightMeters() const { return m_height; }
  // For a position without a known height: the earlier height, initially 0, is kept.
  KxMapAnnotationParams& SetLatitudeLongitude(double latitude, double longitude);
  KxMapAnnotationParams& SetLatitudeLongitudeHeight(double latitude, double longitude, double height);

  // The text is not part of the style: it stays empty until SetText() is called.
  const std::string& GetText() const { return m_text; }
  KxMapAnnotationParams& SetText(const std::string& text);

  eKxMapLayer GetAnnotationLayer() const { return m_layer; }
  // Stores layers -1 to 126; any other value is logged and stored as -1.
  KxMapAnnotationParams& SetAnnotationLayer(eKxMapLayer layer);

  // The bias shifts the priority of one annotation without touching what its style says. A
  // priority of 5 with a bias of -2 gives a biased priority of 3, while GetPriority() still
  // returns 5.
  double GetPriorityBias() const { return m_priorityBias; }
  KxMapAnnotationParams& SetPriorityBias(double bias);
  double GetPriority() const { return m_priority; }
  double GetBiasedPriority() const { return m_priority + m_priorityBias; }

  double GetRotation() const { return m_rotation; }
  KxMapAnnotationParams& SetRotation(double degrees);

  // The text under the ".style" key, not the key the annotation was constructed with.
  const std::string& GetStyle() const { return m_style; }
  KxMapAnnotationParams& SetStyle(const std::string& style);
  const std::string& GetIconName() const { return m_iconName; }
  KxMapAnnotationParams& SetIconName(const std::string& name);

  int GetTextX() const { return m_textX; }
  KxMapAnnotationParams& SetTextX(int x);
  int GetTextY() const { return m_textY; }
  KxMapAnnotationParams& SetTextY(int y);
  int GetIconX() const { return m_iconX; }
  KxMapAnnotationParams& SetIconX(int x);
  int GetIconY() const { return m_iconY; }
  KxMapAnnotationParams& SetIconY(int y);
  int GetIconWidth() const { return m_iconWidth; }
  KxMapAnnotationParams& SetIconWidth(int width);
  int GetIconHeight() const { return m_iconHeight; }
  KxMapAnnotationParams& SetIconHeight(int height);

  // Font face, font style, font size and halo size have no setters, so they come from the style or
  // keep their initial values.
  const std::string& GetFontFace() const { return m_fontFace; }
  // eKxMapFontStyle flags.
  int GetFontFaceStyle() const { return m_fontFaceStyle; }
  int GetFontSize() const { return m_fontSize; }
  int GetFontHaloSize() const { return m_fontHaloSize; }
  float GetRenderSize() const { return m_renderSize; }
  KxMapAnnotationParams& SetRenderSize(float size);

  // Returns a reference into the annotation: it shows later sets and must not outlive the object.
  const KxMapColor& GetTextColor() const { return m_textColor; }
  unsigned char GetTextColorRed() const { return m_textColor.r; }
  unsigned char GetTextColorGreen() const { return m_textColor.g; }
  unsigned char GetTextColorBlue() const { return m_textColor.b; }
  unsigned char GetTextColorAlpha() const { return m_textColor.a; }
  KxMapAnnotationParams& SetTextColor(unsigned char red, unsigned char green, unsigned char blue,
                                      unsigned char alpha);
  const KxMapColor& GetOutlineColor() const { return m_outlineColor; }
  unsigned char GetOutlineColorRed() const { return m_outlineColor.r; }
  unsigned char GetOutlineColorGreen() const { return m_outlineColor.g; }
  unsigned char GetOutlineColorBlue() const { return m_outlineColor.b; }
  unsigned char GetOutlineColorAlpha() const { return m_outlineColor.a; }
  KxMapAnnotationParams& SetOutlineColor(unsigned char red, unsigned char green, unsigned char blue,
                                         unsigned char alpha);

  // 0 left, 1 centre, 2 right.
  int GetTextAlignment() const { return m_textAlignment; }
  // A name here does not guarantee group parameters, since the lookup behind SuperGroupPtr() may
  // have failed.
  const std::string& GetSuperGroup() const { return m_superGroup; }

  bool AlwaysVisible() const { return m_alwaysVisible; }
  KxMapAnnotationParams& SetAlwaysVisible(bool alwaysVisible);
  // The getter and the setter share one name and are told apart by the argument alone.
  eKxMapProjectionStyle ShowInMapProjection() const { return m_mapProjection; }
  KxMapAnnotationParams& ShowInMapProjection(eKxMapProjectionStyle projection);

  // Edges run from 0 to 1 across the whole texture. An icon in the left half has left 0 and right
  // 0.5.
  double GetTexCoordLeft() const { return m_texCoordLeft; }
  KxMapAnnotationParams& SetTexCoordLeft(double value);
  double GetTexCoordBottom() const { return m_texCoordBottom; }
  KxMapAnnotationParams& SetTexCoordBottom(double value);
  double GetTexCoordRight() const { return m_texCoordRight; }
  KxMapAnnotationParams& SetTexCoordRight(double value);
  double GetTexCoordTop() const { return m_texCoordTop; }
  KxMapAnnotationParams& SetTexCoordTop(double value);
  // True when the icon uses only part of its texture.
  bool TextureAtlased() const;

  double GetAnimationTime() const { return m_animationTime; }
  KxMapAnnotationParams& SetAnimationTime(double seconds);
  // Chosen by the first letter of the style's text, or set directly through the setter.
  eAnnotationTransitionType GetAnimationType() const { return m_animationType; }
  KxMapAnnotationParams& SetAnimationType(eAnnotationTransitionType type);
  double GetCullDistance() const { return m_cullDistance; }
  KxMapAnnotationParams& SetCullDistance(double distance);
  double GetAlphaEffectValue() const { return m_alphaEffectValue; }
  KxMapAnnotationParams& SetAlphaEffectValue(double value);

  // Not read from the style: it remains a sprite until the setter is called.
  eKxMapAnnotationType GetAnnotationType() const { return m_annotationType; }
  KxMapAnnotationParams& SetAnnotationType(eKxMapAnnotationType type);

  // Empty until set. The matrix is overwritten in place, never replaced, so
  // every copy made after the first set sees later sets through any copy.
  const std::shared_ptr<Kx::math::Matrix<float>>& GetFixedAnnotationRotationMatrix() const {
    // Copying this pointer keeps the matrix alive after the annotation is gone, but it is no
    // snapshot: later sets still write to the same matrix.
    return m_fixedRotation;
  }
  // `matrix` must hold a matrix.
  KxMapAnnotationParams& SetFixedAnnotationRotationMatrix(const std::shared_ptr<Kx::math::Matrix<float>>& matrix);
  // The rotation that turns the local z axis to `direction` with `up` above it.
  KxMapAnnotationParams& SetFixedAnnotationRotationMatrix(const Kx::math::Vec3<float>& direction,
                                                          const Kx::math::Vec3<float>& up);

  double GetTextOverallSpace() const { return m_textOverallSpace; }
  KxMapAnnotationParams& SetTextOverallSpace(double space);
  // Starts from the ".disabled" key of the style and then follows SetIgnore().
  bool ShouldIgnore() const { return m_ignore; }
  KxMapAnnotationParams& SetIgnore(bool ignore);

 private:
  // Meant to run once, from the constructor: it adds font flags without clearing old ones, so a
  // second run could not remove bold or italic.
  void ReadStyle();
  // Needs a configuration and the group name already read; ReadStyle() provides both.
  void BuildSuperGroupParams();
  // Allocates the matrix if there is none yet, so calling it makes the getter return a non-empty
  // pointer.
  Kx::math::Matrix<float>& FixedRotationMatrix();

  std::shared_ptr<KxMapGroupIconParams> m_superGroupParams;
  // Annotations whose style names no immunity group all carry this same name.
  std::string m_cullImmunityGroupName = "sprite_annotation";
  double m_latitude = 0;
  double m_longitude = 0;
  double m_height = 0;
  std::string m_text;
  // Also the value SetAnnotationLayer() falls back to, so a refused layer looks the same as one
  // never set.
  eKxMapLayer m_layer = eKxMapLayer_NoLayer;
  double m_priorityBias = 0;
  double m_rotation = 0;
  std::string m_style;
  std::string m_iconName;
  // Has no setter: callers adjust the priority through the bias.
  double m_priority = 0;
  int m_textX = 0;
  int m_textY = 0;
  int m_iconX = 0;
  int m_iconY = 0;
  int m_iconWidth = 0;
  int m_iconHeight = 0;
  std::string m_fontFace;
  // The flags found in the style are ORed onto this value.
  int m_fontFaceStyle = eKxMapFontStyle_Regular;
  int m_fontSize = 0;
  int m_fontHaloSize = 4;
  float m_renderSize = 0.0f;
  KxMapColor m_textColor{0, 0, 0, 255};
  KxMapColor m_outlineColor{0, 0, 0, 255};
  // Centre, kept unless the style says "left" or "right".
  int m_textAlignment = 1;
  std::string m_superGroup;
  bool m_alwaysVisible = false;
  eKxMapProjectionStyle m_mapProjection = eKxMapProjectionStyle_2DAnd3D;
  // These four values mean the whole texture. TextureAtlased() compares against the same numbers,
  // so a changed initial value must be changed there too.
  double m_texCoordLeft = 0.0;
  double m_texCoordBottom = 0.0;
  double m_texCoordRight = 1.0;
  double m_texCoordTop = 1.0;
  double m_animationTime = 0.5;
  // Applies when the style gives no animation type or one with an unknown first letter.
  eAnnotationTransitionType m_animationType = eAnnotationTransitionType_Resizing;
  double m_cullDistance = -1.0;
  double m_alphaEffectValue = 1.0;
  eKxMapAnnotationType m_annotationType = eKxMapAnnotationType_Sprite;
  // Stays empty for annotations that never fix their rotation, which tells them apart from those
  // that do.
  std::shared_ptr<Kx::math::Matrix<float>> m_fixedRotation;
  double m_textOverallSpace = 1.0;
  bool m_ignore = false;
};
