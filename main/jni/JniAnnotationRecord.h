#pragma once
// The host's annotation and billboard parameter records
// (VelmaraJNI.KxMapAnnotationParams, VelmaraJNI.KxMapBillboardParams), field
// by field. A record carries the values the host may change over the style
// its `styleKey` names; every other parameter keeps the style's value.
// Colour channels travel as Java bytes with the channel's bits (255 is -1).
#include <jni.h>

#include <string>

#include "RenderEngine/IKxMapEngine.h"

class KxMapAnnotationParams;
class KxMapBillboardParams;

namespace JniAnnotationRecord {

extern const char* const kAnnotationClass;
extern const char* const kBillboardClass;

// A new record of the class ("()V") with the parameters and the style key.
jobject NewAnnotationRecord(JNIEnv* env, const KxMapAnnotationParams& params, const std::string& styleKey);
jobject NewBillboardRecord(JNIEnv* env, const KxMapBillboardParams& params, const std::string& styleKey);

// The style's defaults on the view, overwritten from the record. An icon
// name that could leave the textures folder fails the native (`native`
// names it).
KxMapAnnotationParams AnnotationParamsOf(JNIEnv* env, jobject record, IKxMapEngine& engine,
                                         const IKxMapEngine::View* view, const char* native);
KxMapBillboardParams BillboardParamsOf(JNIEnv* env, jobject record, IKxMapEngine& engine,
                                       const IKxMapEngine::View* view, const char* native);

}  // namespace JniAnnotationRecord
