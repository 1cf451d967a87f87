// Test-only natives of com.koramex.app.android.jni.FrameProbe: natives that
// fail in a chosen way through the product frame, and the handle map under a
// chosen kind.
#include <jni.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "com_koramex_app_android_jni_FrameProbe.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniHandleMap.h"
#include "main/jni/JniLocalRef.h"
#include "main/jni/JniUtil.h"

namespace {

// The routes, numbered as FrameProbe.java numbers them.
enum Route {
  kSucceed = 0,
  kThrowStandard = 1,
  kJavaPendingThenStandard = 2,
  kThrowNonStandard = 3,
  kJniCallFails = 4,
  kNullString = 5,
};

// Carries out one way of failing. kSucceed and unknown numbers return normally, and the caller
// then yields its success value.
void EndBy(JNIEnv* env, jint route, jstring message) {
  switch (route) {
    case kThrowStandard:
      throw std::runtime_error(JNU_GetStringFromObject(env, message));
    case kJavaPendingThenStandard: {
      // The text is read before anything is thrown in Java, because most JNI calls are not allowed
      // while an exception is pending.
      const std::string text = JNU_GetStringFromObject(env, message);
      JniLocalRef<jclass> type(env, env->FindClass("java/lang/IllegalStateException"));
      // ThrowNew only marks the Java exception as pending and C++ carries on. The next throw
      // therefore reaches the frame with a Java exception already set.
      env->ThrowNew(type.Get(), text.c_str());
      throw std::runtime_error("a second failure after the first");
    }
    case kThrowNonStandard:
      // An int does not derive from std::exception, so a handler for that type misses it and only
      // a catch-all or a catch of int gets it.
      throw 42;
    case kJniCallFails:
      // The class does not exist, so the failure starts inside the helper's own class lookup
      // rather than in a throw written here.
      JNU_ConstructArrayByName(env, "com/koramex/NoSuchClass", 1);
      break;
    case kNullString:
      JNU_GetStringFromObject(env, nullptr);
      break;
    default:
      break;
  }
}

// Unchecked cast, so a test can also pass numbers that name no kind.
eJniHandleKind Kind(jint kind) { return static_cast<eJniHandleKind>(kind); }

}  // namespace

// Returns 42 when the route ends normally. The frame's fallback is 0, which keeps the two outcomes
// apart.
extern "C" JNIEXPORT jint JNICALL Java_com_koramex_app_android_jni_FrameProbe_fail(
    JNIEnv* env, jclass type, jint route, jstring message) {
  return JniFrame(env, type, "fail", jint(0), [&] {
    EndBy(env, route, message);
    return jint(42);
  });
}

// Runs one route through the frame once per return type and reports what came back, with "!" after
// each call that left a Java exception. Route 0 gives "int=42 long=42 boolean=true object=ok
// void". A route that ends in the fallbacks with an exception pending gives "int=0! long=0!
// boolean=false! object=null! void!".
extern "C" JNIEXPORT jstring JNICALL Java_com_koramex_app_android_jni_FrameProbe_failureValues(
    JNIEnv* env, jclass type, jint route) {
  std::string report;
  // Notes whether the frame left an exception and clears it for the next one.
  auto pending = [&] {
    if (!env->ExceptionCheck()) return "";
    // Without the clear, the next inner call would start with this exception pending and its "!"
    // would prove nothing.
    env->ExceptionClear();
    return "!";
  };
  JniLocalRef<jstring> message(env, env->NewStringUTF("boom"));
  const jint i = JniFrame(env, type, "inner", jint(0), [&] {
    EndBy(env, route, message.Get());
    return jint(42);
  });
  report += "int=" + std::to_string(i) + pending();
  const jlong l = JniFrame(env, type, "inner", jlong(0), [&] {
    EndBy(env, route, message.Get());
    return jlong(42);
  });
  report += " long=" + std::to_string(l) + pending();
  const jboolean z = JniFrame(env, type, "inner", jboolean(JNI_FALSE), [&] {
    EndBy(env, route, message.Get());
    return jboolean(JNI_TRUE);
  });
  report += std::string(" boolean=") + (z ? "true" : "false") + pending();
  // The return type is spelled out because the lambda would otherwise deduce jstring, which
  // differs from the jobject fallback.
  JniLocalRef<jobject> o(env, JniFrame(env, type, "inner", jobject(nullptr), [&]() -> jobject {
    EndBy(env, route, message.Get());
    return JNU_NewStringFromUtf8(env, "ok");
  }));
  report += std::string(" object=") + (o ? "ok" : "null") + pending();
  // The void form takes no fallback, so the pending exception is all there is to report.
  JniFrame(env, type, "inner", [&] { EndBy(env, route, message.Get()); });
  report += std::string(" void") + pending();
  return env->NewStringUTF(report.c_str());
}

extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_FrameProbe_add(JNIEnv* env,
                                                                                  jclass type,
                                                                                  jint kind) {
  // The stored object is an int holding the kind number. The map keeps it under whatever kind is
  // passed, whatever the object's real type.
  return JniFrame(env, type, "add", jlong(0), [&] {
    return jlong(JniHandleMap::Global().Add(Kind(kind), std::make_shared<int>(kind)));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_FrameProbe_lookup(
    JNIEnv* env, jclass type, jint kind, jlong handle) {
  // Only presence is reported: a handle stored under another kind gives false, just like an
  // unknown one.
  return JniFrame(env, type, "lookup", jboolean(JNI_FALSE), [&] {
    return jboolean(JniHandleMap::Global().Lookup(Kind(kind), handle) ? JNI_TRUE : JNI_FALSE);
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_FrameProbe_require(
    JNIEnv* env, jclass type, jint kind, jlong handle) {
  // The found object is dropped; what matters to the caller is whether Require throws.
  JniFrame(env, type, "require", [&] {
    JniHandleMap::Global().Require(Kind(kind), handle);
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_FrameProbe_remove(
    JNIEnv* env, jclass type, jint kind, jlong handle) {
  // True only if this call took an object out, so a wrong kind gives false and leaves the entry in
  // place.
  return JniFrame(env, type, "remove", jboolean(JNI_FALSE), [&] {
    return jboolean(JniHandleMap::Global().Remove(Kind(kind), handle) ? JNI_TRUE : JNI_FALSE);
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_FrameProbe_requireEngineOf(
    JNIEnv* env, jclass type, jobject owner) {
  // Uses the typed Require, which derives the kind from IKxMapEngine, with the number read from
  // the owner's engineId field.
  JniFrame(env, type, "requireEngineOf", [&] {
    JniHandleMap::Global().Require<IKxMapEngine>(JNU_GetLongFromObjectField(env, owner, "engineId"));
  });
}
