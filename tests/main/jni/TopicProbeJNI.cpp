// Test-only natives of com.koramex.app.android.jni.TopicProbe: a topic's
// level read back, and a line logged under a topic registered on the spot.
#include <jni.h>

#include <string>

#include "com_koramex_app_android_jni_TopicProbe.h"
#include "foundation/Log.h"
#include "foundation/Topic.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniUtil.h"

// Lets a Java test read a topic's level and log one line under a topic it names. Both natives turn
// the Java string into a std::string and build a Topic from it by name.
extern "C" JNIEXPORT jint JNICALL Java_com_koramex_app_android_jni_TopicProbe_level(JNIEnv* env, jclass type,
                                                                                  jstring topic) {
  return JniFrame(env, type, "level", jint(-1), [&] {
    const std::string name = JNU_GetStringFromObject(env, topic);
    // The level crosses to Java as a plain integer, the form in which the log native takes it
    // back.
    return static_cast<jint>(Kx::Foundation::Topic(name.c_str()).GetLevel());
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_TopicProbe_log(JNIEnv* env, jclass type,
                                                                                jstring topic, jint level,
                                                                                jstring text) {
  JniFrame(env, type, "log", [&] {
    const std::string name = JNU_GetStringFromObject(env, topic);
    // `name` lives to the end of the lambda, so the c_str() pointer stays valid while the topic is
    // in use.
    const Kx::Foundation::Topic registered(name.c_str());
    KX_LOG(registered, static_cast<Kx::Foundation::LogLevel>(level)) << JNU_GetStringFromObject(env, text);
  });
}
