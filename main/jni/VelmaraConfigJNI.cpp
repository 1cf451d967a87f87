// The configuration natives of com.koramex.app.android.jni.VelmaraJNI: view
// configurations of an engine and engine configurations made before the
// engine, as handles, and the documents added to them by name or as JSON.
#include <vector>

#include "RenderEngine/IKxMapEngine.h"
#include "com_koramex_app_android_jni_VelmaraJNI.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniHandleMap.h"
#include "main/jni/JniUtil.h"
#include "main/jni/VelmaraJNI.h"

namespace {

// The JSON bytes of a Java array with a zero byte after them, so that a
// reader of zero-terminated text stops inside the copy. Empty for an empty
// array; a null array is refused.
std::vector<char> JsonFromJava(JNIEnv* env, jbyteArray json) {
  // The returned size counts the added zero: the two bytes of "{}" come back as three.
  std::vector<char> bytes = JNU_GetBytesFromArray(env, json);
  // The zero is not added to an empty array. Otherwise the result would have size 1, and the
  // callers' empty() test, which turns an empty document into false, would never hold.
  if (!bytes.empty()) bytes.push_back('\0');
  return bytes;
}

}  // namespace

// A view configuration needs a living engine, so this fails on an object without one. Java gets
// just a handle; the object stays in the global map, where AddConfig finds it again.
extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetDefaultConfig(JNIEnv* env,
                                                                                               jobject self) {
  return JniFrame(env, self, "GetDefaultConfig", jlong(0), [&] {
    JNU_VerifyThread();
    return static_cast<jlong>(JniHandleMap::Global().Add(VelmaraJNI::RequireEngine(env, self)->GetDefaultConfig()));
  });
}

// Goes through a static method, so no engine is needed. The handle is of another kind than
// GetDefaultConfig's: it is for AddEngineConfig and then CreateMapEngine, which look it up as
// EngineConf.
extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetDefaultEngineConfig(
    JNIEnv* env, jobject self) {
  return JniFrame(env, self, "GetDefaultEngineConfig", jlong(0), [&] {
    JNU_VerifyThread();
    return static_cast<jlong>(JniHandleMap::Global().Add(IKxMapEngine::GetDefaultEngineConfig()));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_AddConfig__JLjava_lang_String_2(
    JNIEnv* env, jobject self, jlong confHandle, jstring name) {
  return JniFrame(env, self, "AddConfig", jboolean(JNI_FALSE), [&] {
    JNU_VerifyThread();
    // The lookup names the type Conf. A handle that finds nothing gives false at once, before the
    // engine is required and before the name is read.
    const auto conf = JniHandleMap::Global().Lookup<IKxMapEngine::Conf>(confHandle);
    if (!conf) return jboolean(JNI_FALSE);
    const auto engine = VelmaraJNI::RequireEngine(env, self);
    return jboolean(engine->AddConfig(conf, JNU_GetStringFromObject(env, name)) ? JNI_TRUE : JNI_FALSE);
  });
}

// The same steps as the overload by name, with the JSON as a byte array (_3B is "[B" in the
// exported name).
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_AddConfig__J_3B(
    JNIEnv* env, jobject self, jlong confHandle, jbyteArray json) {
  return JniFrame(env, self, "AddConfig", jboolean(JNI_FALSE), [&] {
    JNU_VerifyThread();
    const auto conf = JniHandleMap::Global().Lookup<IKxMapEngine::Conf>(confHandle);
    if (!conf) return jboolean(JNI_FALSE);
    const auto engine = VelmaraJNI::RequireEngine(env, self);
    const std::vector<char> bytes = JsonFromJava(env, json);
    // An empty document is a plain false and doesn't reach the engine; it is not treated as an
    // exception.
    if (bytes.empty()) return jboolean(JNI_FALSE);
    return jboolean(engine->AddConfig(conf, bytes) ? JNI_TRUE : JNI_FALSE);
  });
}

// No engine is involved: the EngineConf argument selects the static AddConfig, so documents can be
// added while no engine has been made yet.
extern "C" JNIEXPORT jboolean JNICALL
Java_com_koramex_app_android_jni_VelmaraJNI_AddEngineConfig__JLjava_lang_String_2(JNIEnv* env, jobject self,
                                                                                   jlong engineConfHandle,
                                                                                   jstring name) {
  return JniFrame(env, self, "AddEngineConfig", jboolean(JNI_FALSE), [&] {
    JNU_VerifyThread();
    const auto conf = JniHandleMap::Global().Lookup<IKxMapEngine::EngineConf>(engineConfHandle);
    if (!conf) return jboolean(JNI_FALSE);
    return jboolean(IKxMapEngine::AddConfig(conf, JNU_GetStringFromObject(env, name)) ? JNI_TRUE : JNI_FALSE);
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_AddEngineConfig__J_3B(
    JNIEnv* env, jobject self, jlong engineConfHandle, jbyteArray json) {
  return JniFrame(env, self, "AddEngineConfig", jboolean(JNI_FALSE), [&] {
    JNU_VerifyThread();
    // Looked up as EngineConf, not Conf, in step with GetDefaultEngineConfig, which put it into
    // the map.
    const auto conf = JniHandleMap::Global().Lookup<IKxMapEngine::EngineConf>(engineConfHandle);
    if (!conf) return jboolean(JNI_FALSE);
    // Read only after the handle was found, so a bad handle costs no copy of the document.
    const std::vector<char> bytes = JsonFromJava(env, json);
    if (bytes.empty()) return jboolean(JNI_FALSE);
    return jboolean(IKxMapEngine::AddConfig(conf, bytes) ? JNI_TRUE : JNI_FALSE);
  });
}
