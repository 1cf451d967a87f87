#pragma once
// The elements of a Java primitive array, taken for the rest of a native and
// given back on every way out, failures included: with mode 0 (copied back,
// for out-parameters) or JNI_ABORT (read only). A null array is refused
// before any JNI call on it; elements the VM cannot hand out fail the native
// with its exception pending.
//   JniArrayElements<jdoubleArray> latitude(env, latitudeOut);
//   double& out = latitude.Out("SetZoomLevel", "latitude");
#include <jni.h>

#include <stdexcept>
#include <string>

#include "main/jni/JniException.h"

template <typename Array>
struct JniArrayTraits;
template <>
struct JniArrayTraits<jbyteArray> {
  using Element = jbyte;
  static jbyte* Get(JNIEnv* env, jbyteArray a) { return env->GetByteArrayElements(a, nullptr); }
  static void Release(JNIEnv* env, jbyteArray a, jbyte* e, jint mode) { env->ReleaseByteArrayElements(a, e, mode); }
};
template <>
struct JniArrayTraits<jfloatArray> {
  using Element = jfloat;
  static jfloat* Get(JNIEnv* env, jfloatArray a) { return env->GetFloatArrayElements(a, nullptr); }
  static void Release(JNIEnv* env, jfloatArray a, jfloat* e, jint mode) {
    env->ReleaseFloatArrayElements(a, e, mode);
  }
};
template <>
struct JniArrayTraits<jdoubleArray> {
  using Element = jdouble;
  static jdouble* Get(JNIEnv* env, jdoubleArray a) { return env->GetDoubleArrayElements(a, nullptr); }
  static void Release(JNIEnv* env, jdoubleArray a, jdouble* e, jint mode) {
    env->ReleaseDoubleArrayElements(a, e, mode);
  }
};
template <>
struct JniArrayTraits<jlongArray> {
  using Element = jlong;
  static jlong* Get(JNIEnv* env, jlongArray a) { return env->GetLongArrayElements(a, nullptr); }
  static void Release(JNIEnv* env, jlongArray a, jlong* e, jint mode) { env->ReleaseLongArrayElements(a, e, mode); }
};

template <typename Array>
class JniArrayElements {
 public:
  using Traits = JniArrayTraits<Array>;
  using Element = typename Traits::Element;

  JniArrayElements(JNIEnv* env, Array array, jint releaseMode = 0) : m_env(env), m_array(array), m_mode(releaseMode) {
    if (array == nullptr) throw jni_exception();
    m_length = env->GetArrayLength(array);
    m_elements = Traits::Get(env, array);
    if (m_elements == nullptr) throw jni_exception();
  }
  ~JniArrayElements() { Traits::Release(m_env, m_array, m_elements, m_mode); }
  JniArrayElements(const JniArrayElements&) = delete;
  JniArrayElements& operator=(const JniArrayElements&) = delete;

  Element* Data() const { return m_elements; }
  jsize Length() const { return m_length; }

  // Element 0 of an out-parameter. An empty array has no room for the value:
  // the native fails (VelmaraException) rather than write past its end.
  Element& Out(const char* native, const char* what) const {
    if (m_length < 1) throw std::invalid_argument(std::string(native) + ": the " + what + " array is empty");
    return m_elements[0];
  }

 private:
  JNIEnv* m_env;
  Array m_array;
  jint m_mode;
  jsize m_length = 0;
  Element* m_elements = nullptr;
};
