// Test-only natives of com.koramex.app.android.jni.ConversionProbe: each
// runs one JNU_ conversion inside the product frame.
#include <jni.h>

#include <string>
#include <vector>

#include "com_koramex_app_android_jni_ConversionProbe.h"
#include "main/jni/JniException.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniLocalRef.h"
#include "main/jni/JniUtil.h"

// Pastes the method name onto the prefix by which the JVM finds a native, so PROBE(getInt) ends in
// _getInt. Renaming the Java method or class without changing this breaks the link at call time,
// not at build time.
#define PROBE(name) Java_com_koramex_app_android_jni_ConversionProbe_##name

namespace {

// A field or class name the test passed.
std::string Name(JNIEnv* env, jstring name) { return JNU_GetStringFromObject(env, name); }

// Copies by size and not up to a terminator, so zero bytes and malformed UTF-8 reach Java as they
// are. An empty string gives an empty array, not null.
jbyteArray NewByteArray(JNIEnv* env, const std::string& bytes) {
  jbyteArray array = env->NewByteArray(static_cast<jsize>(bytes.size()));
  // On failure JNI returns null with an exception pending, and the copy below must not run with
  // either.
  if (array == nullptr) throw jni_exception();
  env->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                          reinterpret_cast<const jbyte*>(bytes.data()));
  return array;
}

// The counterpart of NewByteArray: the whole array is copied, zero bytes included.
std::string Bytes(JNIEnv* env, jbyteArray array) {
  // GetArrayLength may not be called on null, so a null array ends here.
  if (array == nullptr) throw jni_exception();
  std::string bytes(static_cast<size_t>(env->GetArrayLength(array)), '\0');
  // The region call copies into the string's own storage, already sized above, so there are no
  // pinned elements to release.
  env->GetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                          reinterpret_cast<jbyte*>(&bytes[0]));
  return bytes;
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL PROBE(getBoolean)(JNIEnv* env, jclass type, jobject record,
                                             jstring field) {
  return JniFrame(env, type, "getBoolean", jboolean(JNI_FALSE), [&] {
    // The string returned by Name is a temporary that lives until the end of this full expression,
    // which keeps c_str() valid for the whole call. Storing the pointer first would leave it
    // dangling.
    return jboolean(JNU_GetBooleanFromObjectField(env, record, Name(env, field).c_str()));
  });
}

JNIEXPORT void JNICALL PROBE(setBoolean)(JNIEnv* env, jclass type, jobject record, jstring field,
                                         jboolean value) {
  // The natives returning void give the frame no fallback value. They change the record in place,
  // and the test reads the field from Java afterwards.
  JniFrame(env, type, "setBoolean", [&] {
    JNU_SetBooleanFromObjectField(env, record, Name(env, field).c_str(), value != JNI_FALSE);
  });
}

// Returns an int so that the sign of what the conversion delivers stays visible: as a Java byte,
// 255 and -1 would look the same.
JNIEXPORT jint JNICALL PROBE(getByte)(JNIEnv* env, jclass type, jobject record, jstring field) {
  return JniFrame(env, type, "getByte", jint(0), [&] {
    return jint(JNU_GetByteFromObjectField(env, record, Name(env, field).c_str()));
  });
}

JNIEXPORT void JNICALL PROBE(setByte)(JNIEnv* env, jclass type, jobject record, jstring field,
                                      jint value) {
  JniFrame(env, type, "setByte", [&] {
    // Only the low eight bits are kept: -1 becomes 255 and 300 becomes 44.
    JNU_SetByteFromObjectField(env, record, Name(env, field).c_str(),
                               static_cast<unsigned char>(value & 0xFF));
  });
}

JNIEXPORT jchar JNICALL PROBE(getChar)(JNIEnv* env, jclass type, jobject record, jstring field) {
  return JniFrame(env, type, "getChar", jchar(0), [&] {
    // A jchar is an unsigned 16-bit value, so this carries one UTF-16 code unit, not a full code
    // point.
    return jchar(JNU_GetCharFromObjectField(env, record, Name(env, field).c_str()));
  });
}

JNIEXPORT jshort JNICALL PROBE(getShort)(JNIEnv* env, jclass type, jobject record,
                                         jstring field) {
  return JniFrame(env, type, "getShort", jshort(0), [&] {
    // The cast gives the lambda the same return type as the fallback, jshort; the other numeric
    // getters do likewise.
    return jshort(JNU_GetShortFromObjectField(env, record, Name(env, field).c_str()));
  });
}

// The fallback, 0, is also an ordinary field value, so a zero result alone does not tell a test
// that the read succeeded.
JNIEXPORT jint JNICALL PROBE(getInt)(JNIEnv* env, jclass type, jobject record, jstring field) {
  return JniFrame(env, type, "getInt", jint(0), [&] {
    return jint(JNU_GetIntFromObjectField(env, record, Name(env, field).c_str()));
  });
}

JNIEXPORT void JNICALL PROBE(setInt)(JNIEnv* env, jclass type, jobject record, jstring field,
                                     jint value) {
  JniFrame(env, type, "setInt",
           [&] { JNU_SetIntFromObjectField(env, record, Name(env, field).c_str(), value); });
}

JNIEXPORT jlong JNICALL PROBE(getLong)(JNIEnv* env, jclass type, jobject record, jstring field) {
  return JniFrame(env, type, "getLong", jlong(0), [&] {
    return jlong(JNU_GetLongFromObjectField(env, record, Name(env, field).c_str()));
  });
}

JNIEXPORT void JNICALL PROBE(setLong)(JNIEnv* env, jclass type, jobject record, jstring field,
                                      jlong value) {
  JniFrame(env, type, "setLong",
           [&] { JNU_SetLongFromObjectField(env, record, Name(env, field).c_str(), value); });
}

JNIEXPORT jfloat JNICALL PROBE(getFloat)(JNIEnv* env, jclass type, jobject record,
                                         jstring field) {
  return JniFrame(env, type, "getFloat", jfloat(0), [&] {
    return jfloat(JNU_GetFloatFromObjectField(env, record, Name(env, field).c_str()));
  });
}

JNIEXPORT void JNICALL PROBE(setFloat)(JNIEnv* env, jclass type, jobject record, jstring field,
                                       jfloat value) {
  JniFrame(env, type, "setFloat",
           [&] { JNU_SetFloatFromObjectField(env, record, Name(env, field).c_str(), value); });
}

JNIEXPORT jdouble JNICALL PROBE(getDouble)(JNIEnv* env, jclass type, jobject record,
                                           jstring field) {
  return JniFrame(env, type, "getDouble", jdouble(0), [&] {
    return jdouble(JNU_GetDoubleFromObjectField(env, record, Name(env, field).c_str()));
  });
}

JNIEXPORT void JNICALL PROBE(setDouble)(JNIEnv* env, jclass type, jobject record, jstring field,
                                        jdouble value) {
  JniFrame(env, type, "setDouble",
           [&] { JNU_SetDoubleFromObjectField(env, record, Name(env, field).c_str(), value); });
}

// Hands over the native string's bytes instead of a new Java string, so the test sees the encoding
// itself and not the result of a second conversion.
JNIEXPORT jbyteArray JNICALL PROBE(getStringBytes)(JNIEnv* env, jclass type, jobject record,
                                                   jstring field) {
  return JniFrame(env, type, "getStringBytes", jbyteArray(nullptr), [&] {
    return NewByteArray(env, JNU_GetStringFromObjectField(env, record, Name(env, field).c_str()));
  });
}

JNIEXPORT void JNICALL PROBE(setStringBytes)(JNIEnv* env, jclass type, jobject record,
                                             jstring field, jbyteArray bytes) {
  JniFrame(env, type, "setStringBytes", [&] {
    // Passing c_str() ends the text at the first zero byte: the bytes 'a', 0, 'b' are stored as
    // "a". The temporary from Bytes lives until the call returns.
    JNU_SetStringFromObjectField(env, record, Name(env, field).c_str(), Bytes(env, bytes).c_str());
  });
}

// The field is copied into a native vector and from there into a new array, so the result matches
// the field's array by content, not by identity.
JNIEXPORT jdoubleArray JNICALL PROBE(getDoubleArray)(JNIEnv* env, jclass type, jobject record,
                                                     jstring field) {
  return JniFrame(env, type, "getDoubleArray", jdoubleArray(nullptr), [&] {
    const std::vector<double> values =
        JNU_GetDoubleArrayFromObjectField(env, record, Name(env, field).c_str());
    jdoubleArray array = env->NewDoubleArray(static_cast<jsize>(values.size()));
    // A null array means the allocation failed with an exception pending, so the copy is skipped.
    if (array == nullptr) throw jni_exception();
    env->SetDoubleArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
    return array;
  });
}

JNIEXPORT void JNICALL PROBE(setDoubleArray)(JNIEnv* env, jclass type, jobject record,
                                             jstring field, jint count) {
  JniFrame(env, type, "setDoubleArray", [&] {
    std::vector<double> values;
    // A count of 3 gives 0.25, 1.25, 2.25. The quarter is exact in binary, so Java can compare
    // without tolerance, and it would reveal any truncation to integers. Zero or a negative count
    // writes an empty vector.
    for (jint i = 0; i < count; ++i) values.push_back(i + 0.25);
    JNU_SetDoubleArrayFromObjectField(env, record, Name(env, field).c_str(), values);
  });
}

JNIEXPORT jobject JNICALL PROBE(construct)(JNIEnv* env, jclass type, jstring className,
                                           jstring signature) {
  return JniFrame(env, type, "construct", jobject(nullptr), [&] {
    // No constructor arguments follow the signature, so it must describe a constructor without
    // parameters, "()V". Any other would make the variadic call read arguments that were not
    // passed.
    return JNU_ConstructObjectByClassNameAndMethodSignature(
        env, Name(env, className).c_str(), Name(env, signature).c_str());
  });
}

// Builds the same object by three routes and returns them in one array: slot 0 by constructor id,
// slot 1 by class and signature, slot 2 by class name and signature. Equal elements show that the
// routes pass their arguments alike.
JNIEXPORT jobjectArray JNICALL PROBE(constructValues)(JNIEnv* env, jclass type, jstring className,
                                                      jint i, jlong j, jfloat f, jdouble d,
                                                      jstring str) {
  return JniFrame(env, type, "constructValues", jobjectArray(nullptr), [&] {
    const std::string name = Name(env, className);
    // Reads as int, long, float, double, String, returning void. The compiler does not check
    // variadic arguments against it, so the order in the three calls below must follow it exactly.
    const char* const signature = "(IJFDLjava/lang/String;)V";
    JniLocalRef<jclass> recordType(env, env->FindClass(name.c_str()));
    if (!recordType) throw jni_exception();
    // Constructors are looked up under the name <init>; a missing one gives null with an exception
    // pending.
    jmethodID constructor = env->GetMethodID(recordType.Get(), "<init>", signature);
    if (constructor == nullptr) throw jni_exception();

    JniLocalRef<jobjectArray> made(env, JNU_ConstructArrayByClass(env, recordType.Get(), 3));
    // Floats travel promoted to double, as C variadic arguments do.
    JniLocalRef<jobject> byMethod(env, JNU_ConstructObjectByClassAndMethod(
                                           env, recordType.Get(), constructor, i, j,
                                           static_cast<jdouble>(f), d, str));
    // Once stored, the array itself keeps the object alive, so the local reference is no longer
    // needed.
    env->SetObjectArrayElement(made.Get(), 0, byMethod.Get());
    // Here the constructor is found from the signature inside the helper, not from the id obtained
    // above.
    JniLocalRef<jobject> bySignature(env, JNU_ConstructObjectByClassAndMethodSignature(
                                              env, recordType.Get(), signature, i, j,
                                              static_cast<jdouble>(f), d, str));
    env->SetObjectArrayElement(made.Get(), 1, bySignature.Get());
    // This route is also given the class by name, so it does not use recordType.
    JniLocalRef<jobject> byName(env, JNU_ConstructObjectByClassNameAndMethodSignature(
                                         env, name.c_str(), signature, i, j,
                                         static_cast<jdouble>(f), d, str));
    env->SetObjectArrayElement(made.Get(), 2, byName.Get());
    // The reference must outlive its wrapper to reach the caller, hence Release() and not Get().
    return made.Release();
  });
}

JNIEXPORT jobjectArray JNICALL PROBE(newArray)(JNIEnv* env, jclass type, jstring className,
                                               jint length) {
  return JniFrame(env, type, "newArray", jobjectArray(nullptr), [&] {
    // The cast turns a negative length into a large one: -1 reaches the helper as 4294967295.
    return JNU_ConstructArrayByName(env, Name(env, className).c_str(),
                                    static_cast<unsigned>(length));
  });
}

JNIEXPORT jobjectArray JNICALL PROBE(stringArray)(JNIEnv* env, jclass type, jint count) {
  return JniFrame(env, type, "stringArray", jobjectArray(nullptr), [&] {
    JniLocalRef<jobjectArray> array(
        env, JNU_ConstructArrayByName(env, "java/lang/String", static_cast<unsigned>(count)));
    for (jint i = 0; i < count; ++i) {
      // Wrapping each string inside the loop body limits its local reference to one iteration, so
      // a large count does not fill the JVM's local reference table.
      JniLocalRef<jstring> item(env, JNU_NewStringFromUtf8(env, "item " + std::to_string(i)));
      env->SetObjectArrayElement(array.Get(), i, item.Get());
    }
    return array.Release();
  });
}

// Reads 34 fields of one record per round and adds them up, so a test can repeat many lookups and
// still verify them with a single number. The record must declare all the names below with
// matching types; zero rounds give 0.
JNIEXPORT jdouble JNICALL PROBE(readWideRecord)(JNIEnv* env, jclass type, jobject record,
                                                jint rounds) {
  return JniFrame(env, type, "readWideRecord", jdouble(0), [&] {
    static const char* const ints[] = {"i0", "i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8", "i9"};
    static const char* const doubles[] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};
    static const char* const strings[] = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"};
    static const char* const floats[] = {"f0", "f1", "f2", "f3"};
    // The prefixes j and z follow the JNI type letters for long and boolean.
    static const char* const longs[] = {"j0", "j1"};
    static const char* const booleans[] = {"z0", "z1"};
    double sum = 0;
    for (jint round = 0; round < rounds; ++round) {
      for (const char* name : ints) sum += JNU_GetIntFromObjectField(env, record, name);
      for (const char* name : doubles) sum += JNU_GetDoubleFromObjectField(env, record, name);
      // A string adds its length in bytes, so text outside ASCII counts for more than its number
      // of characters.
      for (const char* name : strings) sum += JNU_GetStringFromObjectField(env, record, name).size();
      for (const char* name : floats) sum += JNU_GetFloatFromObjectField(env, record, name);
      for (const char* name : longs) sum += JNU_GetLongFromObjectField(env, record, name);
      // A true field adds 1 and a false one 0.
      for (const char* name : booleans) sum += JNU_GetBooleanFromObjectField(env, record, name);
    }
    return jdouble(sum);
  });
}

JNIEXPORT jstring JNICALL PROBE(engineText)(JNIEnv* env, jclass type, jbyteArray utf8) {
  // The string object is passed, not c_str(), so a zero byte stays part of the input. Taking bytes
  // from Java also lets a test supply malformed UTF-8.
  return JniFrame(env, type, "engineText", jstring(nullptr),
                  [&] { return JNU_NewStringFromUtf8(env, Bytes(env, utf8)); });
}

}  // extern "C"
