#pragma once
// Owns one JNI local reference and deletes it when it goes out of scope, on
// every path, exceptions included. A native's local references are few (the
// checked JVM warns beyond 32), so every helper and every loop that makes
// references per element holds them here:
//   JniLocalRef<jstring> text(env, JNU_NewStringFromUtf8(env, name));
//   env->SetObjectArrayElement(array, i, text.get());
// DeleteLocalRef may be called with a Java exception pending.
#include <jni.h>

#include <utility>

template <typename Ref>
class JniLocalRef {
 public:
  JniLocalRef(JNIEnv* env, Ref ref) noexcept : m_env(env), m_ref(ref) {}
  ~JniLocalRef() {
    if (m_ref != nullptr) m_env->DeleteLocalRef(m_ref);
  }
  JniLocalRef(JniLocalRef&& other) noexcept : m_env(other.m_env), m_ref(other.Release()) {}
  JniLocalRef& operator=(JniLocalRef&& other) noexcept {
    std::swap(m_env, other.m_env);
    std::swap(m_ref, other.m_ref);
    return *this;
  }
  JniLocalRef(const JniLocalRef&) = delete;
  JniLocalRef& operator=(const JniLocalRef&) = delete;

  Ref Get() const noexcept { return m_ref; }
  // Hands the reference on (to be returned to Java) without deleting it.
  Ref Release() noexcept { return std::exchange(m_ref, nullptr); }
  explicit operator bool() const noexcept { return m_ref != nullptr; }

 private:
  JNIEnv* m_env;
  Ref m_ref;
};
