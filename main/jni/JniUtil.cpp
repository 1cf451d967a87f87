#include "main/jni/JniUtil.h"

#include "main/jni/JniException.h"

std::string JNU_GetStringFromObject(JNIEnv* env, jstring string) {
  if (string == nullptr) throw jni_exception();
  const char* chars = env->GetStringUTFChars(string, nullptr);
  if (chars == nullptr) throw jni_exception();
  std::string result;
  try {
    result = chars;
  } catch (...) {
    env->ReleaseStringUTFChars(string, chars);
    throw;
  }
  env->ReleaseStringUTFChars(string, chars);
  return result;
}
