#include "main/jni/JniFrame.h"

#include <exception>
#include <string>

#include "foundation/Log.h"
#include "main/jni/JniException.h"
#include "main/jni/JniLocalRef.h"
#include "main/jni/JniUtil.h"

const char* const kVelmaraExceptionClass = "com/koramex/app/android/jni/VelmaraException";

const Kx::Foundation::Topic& JniLogTopic() {
  static const Kx::Foundation::Topic topic("VelmaraJNI");
  return topic;
}

namespace {

// The message travels as a Java string made from standard UTF-8 (not
// ThrowNew's modified UTF-8), so engine texts with characters outside the
// Basic Multilingual Plane or stray bytes arrive intact or as U+FFFD.
void ThrowNewWithText(JNIEnv* env, jclass type, const char* message) {
  jmethodID init = env->GetMethodID(type, "<init>", "(Ljava/lang/String;)V");
  if (init == nullptr) return;
  try {
    JniLocalRef<jstring> text(env, JNU_NewStringFromUtf8(env, message));
    JniLocalRef<jobject> error(env, JNU_ConstructObjectByClassAndMethod(env, type, init, text.Get()));
    env->Throw(static_cast<jthrowable>(error.Get()));
  } catch (const jni_exception&) {
    // The VM's error (out of memory) is pending and reaches Java instead.
  }
}

void ThrowVelmaraException(JNIEnv* env, const std::string& message) {
  JNU_ThrowByName(env, kVelmaraExceptionClass, message.c_str());
}

}  // namespace

void JNU_ThrowByName(JNIEnv* env, const char* className, const char* message) {
  // Streamed as text: the message is never read as a format.
  KX_LOG(JniLogTopic(), Kx::Foundation::LogLevel_Error)
      << "Throwing " << className << " exception from VelmaraJNI: " << message;
  JniLocalRef<jclass> type(env, env->FindClass(className));
  if (type) ThrowNewWithText(env, type.Get(), message);
}

void JniFrameFailed(JNIEnv* env, const char* name) noexcept {
  try {
    // A Java exception already pending is what Java sees; no JNI call other
    // than the check may be made while it is.
    if (env->ExceptionCheck()) return;
    try {
      throw;
    } catch (const jni_exception&) {
      ThrowVelmaraException(env, std::string(name) + ": a null reference or an unknown handle");
    } catch (const jni_illegal_argument& e) {
      JNU_ThrowByName(env, "java/lang/IllegalArgumentException", e.what());
    } catch (const std::exception& e) {
      ThrowVelmaraException(env, e.what());
    } catch (...) {
      ThrowVelmaraException(env, std::string(name) + ": an unknown native exception");
    }
  } catch (...) {
    // Out of memory while reporting: the native still returns its failure
    // value rather than letting an exception reach the VM.
  }
}
