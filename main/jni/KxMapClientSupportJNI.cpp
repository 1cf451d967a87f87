// The natives of com.koramex.app.android.jni.KxMapClientSupportJNI: the
// settings of one engine's data sources, reached through its
// AndroidClientSupport (named by the object's `nativeId`). String arguments
// are converted before the call, so a null one changes nothing.
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapArrowParams.h"
#include "com_koramex_app_android_jni_KxMapClientSupportJNI.h"
#include "main/jni/AndroidClientSupport.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniHandleMap.h"
#include "main/jni/JniUtil.h"
#include "main/jni/VelmaraJNI.h"

namespace {

std::shared_ptr<AndroidClientSupport> RequireSupport(JNIEnv* env, jobject self) {
  return JniHandleMap::Global().Require<AndroidClientSupport>(JNU_GetLongFromObjectField(env, self, "nativeId"));
}

// Runs `call` on the object's client support in the native's frame.
template <typename Call>
void WithSupport(JNIEnv* env, jobject self, const char* name, Call&& call) {
  JniFrame(env, self, name, [&] { call(*RequireSupport(env, self)); });
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_KxMapClientSupportJNI_CacheSetCapacityBytes(
    JNIEnv* env, jobject self, jlong bytes) {
  WithSupport(env, self, "CacheSetCapacityBytes",
              [&](AndroidClientSupport& s) { s.CacheSetCapacityBytes(static_cast<unsigned long long>(bytes)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_KxMapClientSupportJNI_CacheSetCapacityObjects(
    JNIEnv* env, jobject self, jint objects) {
  WithSupport(env, self, "CacheSetCapacityObjects",
              [&](AndroidClientSupport& s) { s.CacheSetCapacityObjects(static_cast<unsigned int>(objects)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_KxMapClientSupportJNI_SetRouteClear(JNIEnv* env,
                                                                                                      jobject self) {
  WithSupport(env, self, "SetRouteClear", [&](AndroidClientSupport& s) { s.SetRouteClear(); });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_KxMapClientSupportJNI_SetRouteNewRoute(
    JNIEnv* env, jobject self, jlong view, jstring name, jstring style, jstring arrowStyle) {
  WithSupport(env, self, "SetRouteNewRoute", [&](AndroidClientSupport& s) {
    const std::string nameText = JNU_GetStringFromObject(env, name);
    const std::string styleText = JNU_GetStringFromObject(env, style);
    const std::string arrowText = JNU_GetStringFromObject(env, arrowStyle);
    s.SetRouteNewRoute(VelmaraJNI::RequireArrowParams(*s.Engine(), view, arrowText, "SetRouteNewRoute"), nameText,
                       styleText);
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_KxMapClientSupportJNI_SetRouteNewSegment(
    JNIEnv* env, jobject self) {
  WithSupport(env, self, "SetRouteNewSegment", [&](AndroidClientSupport& s) { s.SetRouteNewSegment(); });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_KxMapClientSupportJNI_SetRouteNewEdge(
    JNIEnv* env, jobject self) {
  WithSupport(env, self, "SetRouteNewEdge", [&](AndroidClientSupport& s) { s.SetRouteNewEdge(); });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_KxMapClientSupportJNI_SetRouteAddPoint(
    JNIEnv* env, jobject self, jdouble latitude, jdouble longitude, jdouble height) {
  WithSupport(env, self, "SetRouteAddPoint",
              [&](AndroidClientSupport& s) { s.SetRouteAddPoint(latitude, longitude, height); });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_KxMapClientSupportJNI_SetRequestResult(
    JNIEnv* env, jobject self, jint result) {
  WithSupport(env, self, "SetRequestResult",
              [&](AndroidClientSupport& s) { s.SetRequestResult(static_cast<eKxMapRequestResult>(result)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_KxMapClientSupportJNI_SetResourcePath(
    JNIEnv* env, jobject self, jstring path) {
  JniFrame(env, self, "SetResourcePath",
           [&] { AndroidClientSupport::SetResourceBasePath(JNU_GetStringFromObject(env, path)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_KxMapClientSupportJNI_EnableHttpProxy(
    JNIEnv* env, jobject self, jstring host, jint port, jstring user, jstring password) {
  WithSupport(env, self, "EnableHttpProxy", [&](AndroidClientSupport& s) {
    const std::string hostText = JNU_GetStringFromObject(env, host);
    const std::string userText = JNU_GetStringFromObject(env, user);
    const std::string passwordText = JNU_GetStringFromObject(env, password);
    s.EnableHttpProxy(hostText, port, userText, passwordText);
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_KxMapClientSupportJNI_DisableHttpProxy(
    JNIEnv* env, jobject self) {
  WithSupport(env, self, "DisableHttpProxy", [&](AndroidClientSupport& s) { s.DisableHttpProxy(); });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_KxMapClientSupportJNI_SetVectorURLProperties(
    JNIEnv* env, jobject self, jstring baseUrl, jstring postParameter) {
  WithSupport(env, self, "SetVectorURLProperties", [&](AndroidClientSupport& s) {
    const std::string url = JNU_GetStringFromObject(env, baseUrl);
    s.SetVectorURLProperties(url, JNU_GetStringFromObject(env, postParameter));
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_KxMapClientSupportJNI_SetLandmarkDataBaseURL(
    JNIEnv* env, jobject self, jstring url) {
  WithSupport(env, self, "SetLandmarkDataBaseURL",
              [&](AndroidClientSupport& s) { s.SetLandmarkDataBaseURL(JNU_GetStringFromObject(env, url)); });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_KxMapClientSupportJNI_SetTrafficURLProperties(
    JNIEnv* env, jobject self, jstring baseUrl, jstring postParameter) {
  WithSupport(env, self, "SetTrafficURLProperties", [&](AndroidClientSupport& s) {
    const std::string url = JNU_GetStringFromObject(env, baseUrl);
    s.SetTrafficURLProperties(url, JNU_GetStringFromObject(env, postParameter));
  });
}
