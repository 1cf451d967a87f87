/*
 * Carries annotation and billboard parameters between the engine's classes and their Java records,
 * finding each Java field by its name. Outwards, a record is constructed, filled by WriteFields
 * and given its style key. Inwards, the style key is read first, the engine supplies the defaults
 * for it, and ReadFields then overwrites them with the record's values. Billboards go through the
 * same two functions as annotations and add two fields of their own. A field added to WriteFields
 * needs its counterpart in ReadFields under the same name, or the value is lost on the way back.
 */
#include "main/jni/JniAnnotationRecord.h"

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapBillboardParams.h"
#include "main/jni/JniException.h"
#include "main/jni/JniLocalRef.h"
#include "main/jni/JniUtil.h"
#include "main/jni/VelmaraJNI.h"

namespace JniAnnotationRecord {

// Class names in the form JNI looks up: slashes between packages and a dollar sign before the
// nested class. They must follow any renaming on the Java side.
const char* const kAnnotationClass = "com/koramex/app/android/jni/VelmaraJNI$KxMapAnnotationParams";
const char* const kBillboardClass = "com/koramex/app/android/jni/VelmaraJNI$KxMapBillboardParams";

namespace {

// A Java byte is signed, so the cast brings a channel back to 0..255: 200 is held in the record as
// -56 and returns as 200, and -1 returns as 255.
unsigned char Channel(JNIEnv* env, jobject record, const char* name) {
  return static_cast<unsigned char>(JNU_GetByteFromObjectField(env, record, name));
}

// Fields in the record's order; the caller owns the record on failure.
void WriteFields(JNIEnv* env, jobject r, const KxMapAnnotationParams& p) {
  // The names given here and below are looked up at run time, so a misspelt one compiles and shows
  // only when the call is made.
  JNU_SetStringFromObjectField(env, r, "immunity_group", p.GetCullImmunityGroupName().c_str());
  JNU_SetDoubleFromObjectField(env, r, "degreeLatitude", p.GetLatitudeDegrees());
  JNU_SetDoubleFromObjectField(env, r, "degreeLongitude", p.GetLongitudeDegrees());
  JNU_SetDoubleFromObjectField(env, r, "meterHeight", p.GetHeightMeters());
  JNU_SetStringFromObjectField(env, r, "text", p.GetText().c_str());
  JNU_SetIntFromObjectField(env, r, "layer", p.GetAnnotationLayer());
  JNU_SetDoubleFromObjectField(env, r, "priorityBias", p.GetPriorityBias());
  JNU_SetBooleanFromObjectField(env, r, "alwaysVisible", p.AlwaysVisible());
  JNU_SetDoubleFromObjectField(env, r, "rotation", p.GetRotation());
  JNU_SetStringFromObjectField(env, r, "style", p.GetStyle().c_str());
  JNU_SetStringFromObjectField(env, r, "icon_name", p.GetIconName().c_str());
  JNU_SetIntFromObjectField(env, r, "text_x", p.GetTextX());
  JNU_SetIntFromObjectField(env, r, "text_y", p.GetTextY());
  JNU_SetIntFromObjectField(env, r, "icon_x", p.GetIconX());
  JNU_SetIntFromObjectField(env, r, "icon_y", p.GetIconY());
  JNU_SetIntFromObjectField(env, r, "icon_w", p.GetIconWidth());
  JNU_SetIntFromObjectField(env, r, "icon_h", p.GetIconHeight());
  JNU_SetByteFromObjectField(env, r, "textColorRed", p.GetTextColorRed());
  JNU_SetByteFromObjectField(env, r, "textColorBlue", p.GetTextColorBlue());
  JNU_SetByteFromObjectField(env, r, "textColorGreen", p.GetTextColorGreen());
  JNU_SetByteFromObjectField(env, r, "textColorAlpha", p.GetTextColorAlpha());
  JNU_SetByteFromObjectField(env, r, "outlineColorRed", p.GetOutlineColorRed());
  JNU_SetByteFromObjectField(env, r, "outlineColorBlue", p.GetOutlineColorBlue());
  JNU_SetByteFromObjectField(env, r, "outlineColorGreen", p.GetOutlineColorGreen());
  JNU_SetByteFromObjectField(env, r, "outlineColorAlpha", p.GetOutlineColorAlpha());
  JNU_SetDoubleFromObjectField(env, r, "texcoord_left", p.GetTexCoordLeft());
  JNU_SetDoubleFromObjectField(env, r, "texcoord_bottom", p.GetTexCoordBottom());
  JNU_SetDoubleFromObjectField(env, r, "texcoord_right", p.GetTexCoordRight());
  JNU_SetDoubleFromObjectField(env, r, "texcoord_top", p.GetTexCoordTop());
  JNU_SetDoubleFromObjectField(env, r, "animation_time", p.GetAnimationTime());
  // The record holds the enumerator's number, as it does for the layer, and ReadFields casts it
  // back.
  JNU_SetIntFromObjectField(env, r, "annotationType", p.GetAnnotationType());
}

// Overwrites the parameters one by one, so a call that throws part way leaves p partly changed.
// The callers pass a local object, which is then discarded. `native` serves only the check of the
// icon name.
void ReadFields(JNIEnv* env, jobject r, KxMapAnnotationParams& p, const char* native) {
  p.SetCullImmunityGroupName(JNU_GetStringFromObjectField(env, r, "immunity_group"));
  // The three values are read before any is stored, because one setter takes the whole position.
  const double latitude = JNU_GetDoubleFromObjectField(env, r, "degreeLatitude");
  const double longitude = JNU_GetDoubleFromObjectField(env, r, "degreeLongitude");
  const double height = JNU_GetDoubleFromObjectField(env, r, "meterHeight");
  p.SetLatitudeLongitudeHeight(latitude, longitude, height);
  p.SetText(JNU_GetStringFromObjectField(env, r, "text"));
  // The setter puts a layer outside -1..126 on no layer.
  p.SetAnnotationLayer(static_cast<eKxMapLayer>(JNU_GetIntFromObjectField(env, r, "layer")));
  p.SetPriorityBias(JNU_GetDoubleFromObjectField(env, r, "priorityBias"));
  p.SetAlwaysVisible(JNU_GetBooleanFromObjectField(env, r, "alwaysVisible"));
  p.SetRotation(JNU_GetDoubleFromObjectField(env, r, "rotation"));
  p.SetStyle(JNU_GetStringFromObjectField(env, r, "style"));
  // The name is checked before it is stored, so a name for which the check throws never reaches p.
  // An empty name skips the check but is still set, replacing an icon name that came with the
  // style's defaults.
  const std::string icon = JNU_GetStringFromObjectField(env, r, "icon_name");
  if (!icon.empty()) VelmaraJNI::RequireSafeResourceName(icon, "textures/", native);
  p.SetIconName(icon);
  p.SetTextX(JNU_GetIntFromObjectField(env, r, "text_x"));
  p.SetTextY(JNU_GetIntFromObjectField(env, r, "text_y"));
  p.SetIconX(JNU_GetIntFromObjectField(env, r, "icon_x"));
  p.SetIconY(JNU_GetIntFromObjectField(env, r, "icon_y"));
  p.SetIconWidth(JNU_GetIntFromObjectField(env, r, "icon_w"));
  p.SetIconHeight(JNU_GetIntFromObjectField(env, r, "icon_h"));
  {
    // The locals fix the order of the reads, which C++ leaves open for function arguments. The
    // record lists blue before green but the setter takes green before blue: bytes red -1, blue 0,
    // green -128 and alpha -1 become SetTextColor(255, 128, 0, 255).
    const unsigned char red = Channel(env, r, "textColorRed");
    const unsigned char blue = Channel(env, r, "textColorBlue");
    const unsigned char green = Channel(env, r, "textColorGreen");
    const unsigned char alpha = Channel(env, r, "textColorAlpha");
    p.SetTextColor(red, green, blue, alpha);
  }
  {
    const unsigned char red = Channel(env, r, "outlineColorRed");
    const unsigned char blue = Channel(env, r, "outlineColorBlue");
    const unsigned char green = Channel(env, r, "outlineColorGreen");
    const unsigned char alpha = Channel(env, r, "outlineColorAlpha");
    p.SetOutlineColor(red, green, blue, alpha);
  }
  p.SetTexCoordLeft(JNU_GetDoubleFromObjectField(env, r, "texcoord_left"));
  p.SetTexCoordBottom(JNU_GetDoubleFromObjectField(env, r, "texcoord_bottom"));
  p.SetTexCoordRight(JNU_GetDoubleFromObjectField(env, r, "texcoord_right"));
  p.SetTexCoordTop(JNU_GetDoubleFromObjectField(env, r, "texcoord_top"));
  p.SetAnimationTime(JNU_GetDoubleFromObjectField(env, r, "animation_time"));
  p.SetAnnotationType(static_cast<eKxMapAnnotationType>(JNU_GetIntFromObjectField(env, r, "annotationType")));
}

// The signature names a constructor without arguments, so both record classes need one.
jobject NewRecord(JNIEnv* env, const char* className) {
  return JNU_ConstructObjectByClassNameAndMethodSignature(env, className, "()V");
}

}  // namespace

// The guard owns the new local reference while the fields are written, so it is not left behind if
// a write throws; Release then hands it to the caller. The key is a separate argument because
// WriteFields writes the "style" field, not the "styleKey" that AnnotationParamsOf looks up.
jobject NewAnnotationRecord(JNIEnv* env, const KxMapAnnotationParams& params, const std::string& styleKey) {
  JniLocalRef<jobject> record(env, NewRecord(env, kAnnotationClass));
  WriteFields(env, record.Get(), params);
  JNU_SetStringFromObjectField(env, record.Get(), "styleKey", styleKey.c_str());
  return record.Release();
}

jobject NewBillboardRecord(JNIEnv* env, const KxMapBillboardParams& params, const std::string& styleKey) {
  JniLocalRef<jobject> record(env, NewRecord(env, kBillboardClass));
  WriteFields(env, record.Get(), params);
  JNU_SetStringFromObjectField(env, record.Get(), "styleKey", styleKey.c_str());
  // These two values exist for billboards alone, so they stay out of WriteFields, which also fills
  // annotation records that take no such fields.
  JNU_SetDoubleFromObjectField(env, record.Get(), "cull_bounds_scale", params.GetCullBoundsScale());
  JNU_SetDoubleFromObjectField(env, record.Get(), "icon_border_w", params.GetIconBorderWidth());
  return record.Release();
}

KxMapAnnotationParams AnnotationParamsOf(JNIEnv* env, jobject record, IKxMapEngine& engine,
                                         const IKxMapEngine::View* view, const char* native) {
  const std::string styleKey = JNU_GetStringFromObjectField(env, record, "styleKey");
  // The defaults have to come before ReadFields, which would otherwise be undone. They survive
  // only in parameters that ReadFields does not set: a record whose rotation is 0 turns a default
  // of 90 into 0, since a zero is not taken as unset.
  KxMapAnnotationParams params = engine.GetDefaultAnnotationParams(view, styleKey);
  ReadFields(env, record, params, native);
  return params;
}

KxMapBillboardParams BillboardParamsOf(JNIEnv* env, jobject record, IKxMapEngine& engine,
                                       const IKxMapEngine::View* view, const char* native) {
  const std::string styleKey = JNU_GetStringFromObjectField(env, record, "styleKey");
  KxMapBillboardParams params = engine.GetDefaultBillboardParams(view, styleKey);
  ReadFields(env, record, params, native);
  // Read under the names NewBillboardRecord writes, and after the defaults for the same reason as
  // the shared fields.
  params.SetCullBoundsScale(JNU_GetDoubleFromObjectField(env, record, "cull_bounds_scale"));
  params.SetIconBorderWidth(JNU_GetDoubleFromObjectField(env, record, "icon_border_w"));
  return params;
}

}  // namespace JniAnnotationRecord
