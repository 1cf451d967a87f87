#include "main/jni/JniUtil.h"

#include <cstdarg>
#include <limits>

#include "RenderEngine/Text/KxUTF8ToUTF16.h"
#include "main/jni/JniException.h"
#include "main/jni/JniLocalRef.h"

namespace {

const char* const kStringSignature = "Ljava/lang/String;";
const char* const kDoubleArraySignature = "[D";

// A Java length for a native count, refused when Java cannot hold it.
jsize JavaLength(size_t count) {
  if (count > static_cast<size_t>(std::numeric_limits<jsize>::max())) throw jni_exception();
  return static_cast<jsize>(count);
}

// The field of the object's own class, looked up anew on every call.
jfieldID FieldId(JNIEnv* env, jobject object, const char* name, const char* signature) {
  if (object == nullptr || name == nullptr) throw jni_exception();
  JniLocalRef<jclass> type(env, env->GetObjectClass(object));
  jfieldID field = env->GetFieldID(type.Get(), name, signature);
  if (field == nullptr) throw jni_exception();
  return field;
}

template <typename Value>
Value GetField(JNIEnv* env, jobject object, const char* name, const char* signature,
               Value (JNIEnv::*get)(jobject, jfieldID)) {
  const jfieldID field = FieldId(env, object, name, signature);
  return (env->*get)(object, field);
}

template <typename Value>
void SetField(JNIEnv* env, jobject object, const char* name, const char* signature,
              void (JNIEnv::*set)(jobject, jfieldID, Value), Value value) {
  const jfieldID field = FieldId(env, object, name, signature);
  (env->*set)(object, field, value);
}

// The constructor calls return null on failure (with the VM's exception
// pending, or none for a refused null argument) and throw nothing, so that
// the variadic wrappers always reach va_end.
jobject NewObject(JNIEnv* env, jclass type, jmethodID constructor, va_list args) {
  if (type == nullptr || constructor == nullptr) return nullptr;
  return env->NewObjectV(type, constructor, args);
}

jobject NewObject(JNIEnv* env, jclass type, const char* signature, va_list args) {
  if (type == nullptr || signature == nullptr) return nullptr;
  jmethodID constructor = env->GetMethodID(type, "<init>", signature);
  if (constructor == nullptr) return nullptr;
  return NewObject(env, type, constructor, args);
}

jobject NewObject(JNIEnv* env, const char* className, const char* signature, va_list args) {
  if (className == nullptr) return nullptr;
  JniLocalRef<jclass> type(env, env->FindClass(className));
  if (!type) return nullptr;
  return NewObject(env, type.Get(), signature, args);
}

}  // namespace

jobject JNU_ConstructObjectByClassAndMethod(JNIEnv* env, jclass type, jmethodID constructor, ...) {
  va_list args;
  va_start(args, constructor);
  jobject object = NewObject(env, type, constructor, args);
  va_end(args);
  if (object == nullptr) throw jni_exception();
  return object;
}

jobject JNU_ConstructObjectByClassAndMethodSignature(JNIEnv* env, jclass type,
                                                     const char* signature, ...) {
  va_list args;
  va_start(args, signature);
  jobject object = NewObject(env, type, signature, args);
  va_end(args);
  if (object == nullptr) throw jni_exception();
  return object;
}

jobject JNU_ConstructObjectByClassNameAndMethodSignature(JNIEnv* env, const char* className,
                                                         const char* signature, ...) {
  va_list args;
  va_start(args, signature);
  jobject object = NewObject(env, className, signature, args);
  va_end(args);
  if (object == nullptr) throw jni_exception();
  return object;
}

jobjectArray JNU_ConstructArrayByClass(JNIEnv* env, jclass elementType, unsigned int length) {
  if (elementType == nullptr) throw jni_exception();
  jobjectArray array = env->NewObjectArray(JavaLength(length), elementType, nullptr);
  if (array == nullptr) throw jni_exception();
  return array;
}

jobjectArray JNU_ConstructArrayByName(JNIEnv* env, const char* elementClassName,
                                      unsigned int length) {
  if (elementClassName == nullptr) throw jni_exception();
  JniLocalRef<jclass> type(env, env->FindClass(elementClassName));
  if (!type) throw jni_exception();
  return JNU_ConstructArrayByClass(env, type.Get(), length);
}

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

std::vector<std::string> JNU_GetStringsFromArray(JNIEnv* env, jobjectArray array) {
  if (array == nullptr) throw jni_exception();
  JniLocalRef<jclass> stringType(env, env->FindClass("java/lang/String"));
  if (!stringType) throw jni_exception();
  const jsize length = env->GetArrayLength(array);
  std::vector<std::string> strings;
  strings.reserve(static_cast<size_t>(length));
  for (jsize i = 0; i < length; ++i) {
    JniLocalRef<jobject> element(env, env->GetObjectArrayElement(array, i));
    if (env->ExceptionCheck()) throw jni_exception();
    // Null, or not a string (an Object[] may hold anything): refused.
    if (!element || !env->IsInstanceOf(element.Get(), stringType.Get())) throw jni_exception();
    strings.push_back(JNU_GetStringFromObject(env, static_cast<jstring>(element.Get())));
  }
  return strings;
}

std::vector<char> JNU_GetBytesFromArray(JNIEnv* env, jbyteArray array) {
  if (array == nullptr) throw jni_exception();
  std::vector<char> bytes(static_cast<size_t>(env->GetArrayLength(array)));
  if (!bytes.empty()) {
    env->GetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<jbyte*>(bytes.data()));
    if (env->ExceptionCheck()) throw jni_exception();
  }
  return bytes;
}

jbyteArray JNU_NewByteArray(JNIEnv* env, const unsigned char* bytes, size_t count) {
  const jsize length = JavaLength(count);
  jbyteArray array = env->NewByteArray(length);
  if (array == nullptr) throw jni_exception();
  if (length > 0) env->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte*>(bytes));
  return array;
}

jstring JNU_NewStringFromUtf8(JNIEnv* env, const std::string& text) {
  const std::u16string units = KxUTF8ToUTF16(text.data(), text.size());
  jstring string =
      env->NewString(reinterpret_cast<const jchar*>(units.data()), JavaLength(units.size()));
  if (string == nullptr) throw jni_exception();
  return string;
}

std::string JNU_GetStringFromObjectField(JNIEnv* env, jobject object, const char* name) {
  const jfieldID field = FieldId(env, object, name, kStringSignature);
  JniLocalRef<jstring> value(env, static_cast<jstring>(env->GetObjectField(object, field)));
  return JNU_GetStringFromObject(env, value.Get());
}

bool JNU_GetBooleanFromObjectField(JNIEnv* env, jobject object, const char* name) {
  return GetField(env, object, name, "Z", &JNIEnv::GetBooleanField) != JNI_FALSE;
}

signed char JNU_GetByteFromObjectField(JNIEnv* env, jobject object, const char* name) {
  return GetField(env, object, name, "B", &JNIEnv::GetByteField);
}

unsigned short JNU_GetCharFromObjectField(JNIEnv* env, jobject object, const char* name) {
  return GetField(env, object, name, "C", &JNIEnv::GetCharField);
}

short JNU_GetShortFromObjectField(JNIEnv* env, jobject object, const char* name) {
  return GetField(env, object, name, "S", &JNIEnv::GetShortField);
}

int JNU_GetIntFromObjectField(JNIEnv* env, jobject object, const char* name) {
  return GetField(env, object, name, "I", &JNIEnv::GetIntField);
}

long long JNU_GetLongFromObjectField(JNIEnv* env, jobject object, const char* name) {
  return GetField(env, object, name, "J", &JNIEnv::GetLongField);
}

float JNU_GetFloatFromObjectField(JNIEnv* env, jobject object, const char* name) {
  return GetField(env, object, name, "F", &JNIEnv::GetFloatField);
}

double JNU_GetDoubleFromObjectField(JNIEnv* env, jobject object, const char* name) {
  return GetField(env, object, name, "D", &JNIEnv::GetDoubleField);
}

std::vector<double> JNU_GetDoubleArrayFromObjectField(JNIEnv* env, jobject object,
                                                      const char* name) {
  const jfieldID field = FieldId(env, object, name, kDoubleArraySignature);
  JniLocalRef<jdoubleArray> array(env,
                                  static_cast<jdoubleArray>(env->GetObjectField(object, field)));
  if (!array) throw jni_exception();
  std::vector<double> values(static_cast<size_t>(env->GetArrayLength(array.Get())));
  if (values.empty()) return values;
  jdouble* elements = env->GetDoubleArrayElements(array.Get(), nullptr);
  if (elements == nullptr) throw jni_exception();
  for (size_t i = 0; i < values.size(); ++i) values[i] = elements[i];
  env->ReleaseDoubleArrayElements(array.Get(), elements, JNI_ABORT);
  return values;
}

void JNU_SetStringFromObjectField(JNIEnv* env, jobject object, const char* name,
                                  const char* value) {
  if (value == nullptr) throw jni_exception();
  const jfieldID field = FieldId(env, object, name, kStringSignature);
  JniLocalRef<jstring> string(env, env->NewStringUTF(value));
  if (!string) throw jni_exception();
  env->SetObjectField(object, field, string.Get());
}

void JNU_SetBooleanFromObjectField(JNIEnv* env, jobject object, const char* name, bool value) {
  SetField<jboolean>(env, object, name, "Z", &JNIEnv::SetBooleanField,
                     value ? JNI_TRUE : JNI_FALSE);
}

void JNU_SetByteFromObjectField(JNIEnv* env, jobject object, const char* name,
                                unsigned char value) {
  SetField<jbyte>(env, object, name, "B", &JNIEnv::SetByteField, static_cast<jbyte>(value));
}

void JNU_SetIntFromObjectField(JNIEnv* env, jobject object, const char* name, int value) {
  SetField<jint>(env, object, name, "I", &JNIEnv::SetIntField, value);
}

void JNU_SetLongFromObjectField(JNIEnv* env, jobject object, const char* name, long long value) {
  SetField<jlong>(env, object, name, "J", &JNIEnv::SetLongField, value);
}

void JNU_SetFloatFromObjectField(JNIEnv* env, jobject object, const char* name, float value) {
  SetField<jfloat>(env, object, name, "F", &JNIEnv::SetFloatField, value);
}

void JNU_SetDoubleFromObjectField(JNIEnv* env, jobject object, const char* name, double value) {
  SetField<jdouble>(env, object, name, "D", &JNIEnv::SetDoubleField, value);
}

void JNU_SetDoubleArrayFromObjectField(JNIEnv* env, jobject object, const char* name,
                                       const std::vector<double>& values) {
  const jfieldID field = FieldId(env, object, name, kDoubleArraySignature);
  JniLocalRef<jdoubleArray> array(env, env->NewDoubleArray(JavaLength(values.size())));
  if (!array) throw jni_exception();
  if (!values.empty()) {
    jdouble* elements = env->GetDoubleArrayElements(array.Get(), nullptr);
    if (elements == nullptr) throw jni_exception();
    for (size_t i = 0; i < values.size(); ++i) elements[i] = values[i];
    // Mode 0 copies the values back and frees the buffer: Java reads them at once.
    env->ReleaseDoubleArrayElements(array.Get(), elements, 0);
  }
  env->SetObjectField(object, field, array.Get());
}
