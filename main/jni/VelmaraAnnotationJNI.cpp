// The annotation creation natives of com.koramex.app.android.jni.VelmaraJNI:
// default parameter records, annotations and billboard labels from records,
// icon updates by pickable id, and the graphics annotations show.
//
// Pixel arrays are checked against the sizes that come with them before the
// engine reads them, and host file names that could leave the textures
// folder are refused: both fail with VelmaraException.
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapBillboardParams.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderInterface/ColorFormat.h"
#include "com_koramex_app_android_jni_VelmaraJNI.h"
#include "foundation/Log.h"
#include "main/jni/JniAnnotationRecord.h"
#include "main/jni/JniArrayElements.h"
#include "main/jni/JniException.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniHandleMap.h"
#include "main/jni/JniLocalRef.h"
#include "main/jni/JniUtil.h"
#include "main/jni/VelmaraJNI.h"

using VelmaraJNI::ToJava;
using VelmaraJNI::EngineId;
using VelmaraJNI::JavaId;
using VelmaraJNI::RequireSize;
using View = IKxMapEngine::View;
using Graphic = IKxMapEngine::Graphic;

namespace {

const char* const kUpdateParamSignature = "Lcom/koramex/app/android/jni/VelmaraJNI$KxMapAnnotationParams;";

std::shared_ptr<IKxMapEngine> EngineOf(JNIEnv* env, jobject self) {
  return JniHandleMap::Global().Lookup<IKxMapEngine>(JNU_GetLongFromObjectField(env, self, "engineId"));
}

// Style defaults come from a view; an engine without any fails the native
// rather than hand out parameters of no configuration.
void RequireSomeView(IKxMapEngine& engine, const char* native) {
  std::map<const View*, IKxMapEngine::EngineState> states;
  engine.GetEngineState(states);
  if (states.empty()) throw std::runtime_error(std::string(native) + ": the engine has no view");
}

std::shared_ptr<const IKxMapEngine::Pickable> PickableOf(jlong id) {
  return std::make_shared<const IKxMapEngine::Pickable>(static_cast<unsigned long long>(id));
}

jlong AddGraphic(const std::shared_ptr<Graphic>& graphic) { return JniHandleMap::Global().Add(graphic); }

// The entry's `param` record, read through the signature of the record class.
jobject UpdateParamOf(JNIEnv* env, jobject entry) {
  if (entry == nullptr) throw jni_exception();
  JniLocalRef<jclass> type(env, env->GetObjectClass(entry));
  const jfieldID field = env->GetFieldID(type.Get(), "param", kUpdateParamSignature);
  if (field == nullptr) throw jni_exception();
  jobject param = env->GetObjectField(entry, field);
  if (param == nullptr) throw jni_exception();
  return param;
}

}  // namespace

extern "C" JNIEXPORT jobject JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetDefaultAnnotationParams(
    JNIEnv* env, jobject self, jlong view, jstring styleKey, jint) {
  return JniFrame(env, self, "GetDefaultAnnotationParams", jobject(nullptr), [&] {
    if (!EngineOf(env, self)) {
      KX_LOG(JniLogTopic(), Kx::Foundation::LogLevel_Info) << "Invalid engine pointer in GetDefaultAnnotationParams()";
    }
    const auto engine = VelmaraJNI::RequireEngine(env, self);
    const std::string key = JNU_GetStringFromObject(env, styleKey);
    RequireSomeView(*engine, "GetDefaultAnnotationParams");
    return JniAnnotationRecord::NewAnnotationRecord(env, engine->GetDefaultAnnotationParams(EngineId<View>(view), key),
                                                    key);
  });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetDefaultBillboardParams(
    JNIEnv* env, jobject self, jlong view, jstring styleKey) {
  return VelmaraJNI::WithEngine(env, self, "GetDefaultBillboardParams", jobject(nullptr), [&](IKxMapEngine& engine) {
    const std::string key = JNU_GetStringFromObject(env, styleKey);
    RequireSomeView(engine, "GetDefaultBillboardParams");
    return JniAnnotationRecord::NewBillboardRecord(env, engine.GetDefaultBillboardParams(EngineId<View>(view), key),
                                                   key);
  });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_CreateAnnotation(
    JNIEnv* env, jobject self, jlong view, jobject record, jlong graphicHandle, jlong pickableId) {
  return JniFrame(env, self, "CreateAnnotation", jlong(0), [&] {
    // An unknown graphic is none: the view loads the record's icon instead.
    const auto graphic = JniHandleMap::Global().Lookup<Graphic>(graphicHandle);
    const auto engine = EngineOf(env, self);
    if (!engine) return jlong(0);
    if (record == nullptr) throw jni_exception();
    RequireSomeView(*engine, "CreateAnnotation");
    const KxMapAnnotationParams params =
        JniAnnotationRecord::AnnotationParamsOf(env, record, *engine, EngineId<View>(view), "CreateAnnotation");
    VelmaraJNI::RequirePlace("CreateAnnotation", params);
    return JavaId(engine->CreateAnnotation(EngineId<View>(view), params, graphic, PickableOf(pickableId)));
  });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_CreateBillboard(
    JNIEnv* env, jobject self, jlong view, jobject record, jlong pickableId) {
  return JniFrame(env, self, "CreateBillboard", jlong(0), [&] {
    const auto engine = EngineOf(env, self);
    if (!engine) return jlong(0);
    if (record == nullptr) throw jni_exception();
    RequireSomeView(*engine, "CreateBillboard");
    const KxMapBillboardParams params =
        JniAnnotationRecord::BillboardParamsOf(env, record, *engine, EngineId<View>(view), "CreateBillboard");
    VelmaraJNI::RequirePlace("CreateBillboard", params);
    return JavaId(engine->CreateAnnotation(EngineId<View>(view), params, PickableOf(pickableId)));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_UpdateAnnotation(
    JNIEnv* env, jobject self, jlong view, jobjectArray entries) {
  return VelmaraJNI::WithEngine(env, self, "UpdateAnnotation", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    if (entries == nullptr) throw jni_exception();
    const jsize count = env->GetArrayLength(entries);
    if (count > 0) RequireSomeView(engine, "UpdateAnnotation");
    std::map<unsigned long long, KxMapAnnotationParams> updates;
    for (jsize i = 0; i < count; ++i) {
      // One entry's references at a time, whatever the array's length.
      JniLocalRef<jobject> entry(env, env->GetObjectArrayElement(entries, i));
      if (env->ExceptionCheck()) throw jni_exception();
      if (!entry) throw jni_exception();
      const auto id = static_cast<unsigned long long>(JNU_GetLongFromObjectField(env, entry.Get(), "pickableId"));
      JniLocalRef<jobject> param(env, UpdateParamOf(env, entry.Get()));
      // The first entry of an id counts.
      updates.emplace(id, JniAnnotationRecord::AnnotationParamsOf(env, param.Get(), engine, EngineId<View>(view),
                                                                  "UpdateAnnotation"));
    }
    return ToJava(engine.UpdateAnnotation(EngineId<View>(view), updates));
  });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_AddAnnotationGraphic___3BII(
    JNIEnv* env, jobject self, jbyteArray pixels, jint width, jint height) {
  return VelmaraJNI::WithEngine(env, self, "AddAnnotationGraphic", jlong(0), [&](IKxMapEngine& engine) {
    const unsigned w = RequireSize(width, "AddAnnotationGraphic", "width");
    const unsigned h = RequireSize(height, "AddAnnotationGraphic", "height");
    JniArrayElements<jbyteArray> bytes(env, pixels);
    // The engine copies width x height RGBA pixels: the array must hold them.
    const uint64_t needed = uint64_t(w) * h * 4;
    if (needed > uint64_t(bytes.Length())) {
      throw std::invalid_argument("AddAnnotationGraphic: " + std::to_string(w) + " x " + std::to_string(h) +
                                  " RGBA pixels need " + std::to_string(needed) + " bytes, the array holds " +
                                  std::to_string(bytes.Length()));
    }
    return AddGraphic(engine.AddAnnotationGraphic(reinterpret_cast<const unsigned char*>(bytes.Data()), w, h));
  });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_AddAnnotationGraphic___3BIII(
    JNIEnv* env, jobject self, jbyteArray data, jint width, jint height, jint format) {
  return VelmaraJNI::WithEngine(env, self, "AddAnnotationGraphic", jlong(0), [&](IKxMapEngine& engine) {
    const unsigned w = RequireSize(width, "AddAnnotationGraphic", "width");
    const unsigned h = RequireSize(height, "AddAnnotationGraphic", "height");
    if (format < Kx::Graphics::eColorFormat_Alpha8 || format > Kx::Graphics::eColorFormat_PVRTC_RGBA_2BPP) {
      throw std::invalid_argument("AddAnnotationGraphic: unknown image format " + std::to_string(format));
    }
    JniArrayElements<jbyteArray> bytes(env, data);
    const auto size = static_cast<unsigned>(bytes.Length());
    KxByteArray buffer(new uint8_t[size == 0 ? 1 : size]);
    if (size > 0) std::memcpy(buffer.get(), bytes.Data(), size);
    return AddGraphic(engine.AddAnnotationGraphic(buffer, size, w, h, static_cast<Kx::Graphics::eColorFormat>(format)));
  });
}

extern "C" JNIEXPORT jlong JNICALL
Java_com_koramex_app_android_jni_VelmaraJNI_AddAnnotationGraphic__Ljava_lang_String_2(JNIEnv* env, jobject self,
                                                                                        jstring name) {
  return VelmaraJNI::WithEngine(env, self, "AddAnnotationGraphic", jlong(0), [&](IKxMapEngine& engine) {
    const std::string file = JNU_GetStringFromObject(env, name);
    if (!file.empty()) VelmaraJNI::RequireSafeResourceName(file, "textures/", "AddAnnotationGraphic");
    return AddGraphic(engine.AddAnnotationGraphic(file));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_RemoveAnnotationGraphic(
    JNIEnv* env, jobject self, jlong graphicHandle) {
  return JniFrame(env, self, "RemoveAnnotationGraphic", jboolean(JNI_FALSE), [&] {
    const auto graphic = JniHandleMap::Global().Remove<Graphic>(graphicHandle);
    if (!graphic) return jboolean(JNI_FALSE);
    return ToJava(VelmaraJNI::RequireEngine(env, self)->RemoveAnnotationGraphic(graphic));
  });
}
