#pragma once
// The frame every native runs in. A native hands its Java method name, its
// failure value and its whole body to JniFrame:
//
//   extern "C" JNIEXPORT jboolean JNICALL
//   Java_com_koramex_app_android_jni_VelmaraJNI_AddConfig__JLjava_lang_String_2(
//       JNIEnv* env, jobject self, jlong conf, jstring json) {
//     return JniFrame(env, self, "AddConfig", jboolean(JNI_FALSE), [&]() -> jboolean {
//       ...
//     });
//   }
//
// Void natives leave out the failure value. When the body throws, Java gets
// the failure value (0, false, null or nothing) and exactly one exception:
//   - jni_exception: the exception the VM raised when a JNI call failed, or,
//     when none is pending (a refused null reference, an unknown handle),
//     a VelmaraException naming the native;
//   - jni_illegal_argument: an IllegalArgumentException carrying its text;
//   - any std::exception: a VelmaraException carrying its what() text;
//   - anything else: a VelmaraException with a fixed text naming the native.
// A Java exception that is already pending is never replaced.
#include <jni.h>

#include <string>
#include <utility>

#include "foundation/Topic.h"

// The Java exception every native failure is reported as.
extern const char* const kVelmaraExceptionClass;
// The topic of the binding's own lines, "VelmaraJNI": they go through the
// engine's logger, so the host's topic levels govern them and they carry
// the engine's tag.
const Kx::Foundation::Topic& JniLogTopic();

// Logs "Throwing <class> exception from VelmaraJNI: <message>" as an error
// on the binding's topic and raises a new instance of the class with the
// message (standard UTF-8). When the class cannot be found, the VM's
// NoClassDefFoundError is pending instead. Call it only with no Java
// exception pending.
void JNU_ThrowByName(JNIEnv* env, const char* className, const char* message);

// Thread-check hooks: no native checks which thread calls it.
inline void JNU_SetCompareThread() {}
inline void JNU_VerifyThread() {}

// Keeps the environment and the native's object (its class, for a static
// native) for the duration of the call; takes no lock and enters no monitor.
class JniScopeSynchronized {
 public:
  JniScopeSynchronized(JNIEnv* env, const jobject& object) : m_env(env), m_object(object) {}

 private:
  JNIEnv* m_env;
  const jobject& m_object;
};

// Keeps the native's Java method name for the duration of the call.
class JniScopeLog {
 public:
  explicit JniScopeLog(std::string name) : m_name(std::move(name)) {}
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
};

#define SCOPE_SYNCHRONIZED(env, object) JniScopeSynchronized jniScopeSynchronized(env, object)
#define SCOPE_LOG(name) JniScopeLog jniScopeLog(name)

// Turns the exception being handled into the Java exception described above.
// Call only from a catch block; never throws.
void JniFrameFailed(JNIEnv* env, const char* name) noexcept;

template <typename Result, typename Body>
Result JniFrame(JNIEnv* env, jobject self, const char* name, Result failure, Body&& body) {
  try {
    SCOPE_SYNCHRONIZED(env, self);
    SCOPE_LOG(name);
    JNU_VerifyThread();
    return std::forward<Body>(body)();
  } catch (...) {
    JniFrameFailed(env, name);
  }
  return failure;
}

template <typename Body>
void JniFrame(JNIEnv* env, jobject self, const char* name, Body&& body) {
  try {
    SCOPE_SYNCHRONIZED(env, self);
    SCOPE_LOG(name);
    JNU_VerifyThread();
    std::forward<Body>(body)();
  } catch (...) {
    JniFrameFailed(env, name);
  }
}
