#pragma once
// Conversions between Java values and native ones, shared by every native.
// Each succeeds or throws jni_exception, which the native's frame (JniFrame)
// turns into its failure value and a Java exception. None caches a class,
// method or field id, and none locks.
//
// Null object, string and array references are refused before any JNI call
// (nothing pending: Java gets a VelmaraException). A failed look-up or
// allocation leaves the VM's exception pending (NoSuchFieldError,
// NoSuchMethodError, NoClassDefFoundError, OutOfMemoryError).
//
// Local references: every helper deletes the references it made for its own
// use. The object, array or string it returns is a local reference the
// caller owns; a caller that makes them in a loop holds each in a JniLocalRef.
#include <jni.h>

#include <string>
#include <vector>

// Objects and object arrays. Constructor arguments follow as C variadic
// arguments, handed on unchanged to NewObjectV: Java longs as 64-bit values,
// Java floats promoted to double.
jobject JNU_ConstructObjectByClassAndMethod(JNIEnv* env, jclass type, jmethodID constructor, ...);
jobject JNU_ConstructObjectByClassAndMethodSignature(JNIEnv* env, jclass type,
                                                     const char* signature, ...);
// `className` is slash-separated ("com/koramex/app/android/jni/VelmaraJNI").
jobject JNU_ConstructObjectByClassNameAndMethodSignature(JNIEnv* env, const char* className,
                                                         const char* signature, ...);
// Every element null.
jobjectArray JNU_ConstructArrayByClass(JNIEnv* env, jclass elementType, unsigned int length);
jobjectArray JNU_ConstructArrayByName(JNIEnv* env, const char* elementClassName,
                                      unsigned int length);

// The string's modified UTF-8 bytes (the encoding of the JNI string calls).
std::string JNU_GetStringFromObject(JNIEnv* env, jstring string);

// The elements of a String[] (or of an Object[] holding strings), in order,
// each as JNU_GetStringFromObject gives it. A null element, or one that is
// not a string, is refused like a null reference. One local reference at a
// time, however long the array.
std::vector<std::string> JNU_GetStringsFromArray(JNIEnv* env, jobjectArray array);

// The array's bytes, exactly as many as it holds (a null array is refused).
std::vector<char> JNU_GetBytesFromArray(JNIEnv* env, jbyteArray array);
// A new Java byte[] holding the bytes.
jbyteArray JNU_NewByteArray(JNIEnv* env, const unsigned char* bytes, size_t count);

// A Java string from engine text in standard UTF-8 (downloaded names and
// incident texts): each byte that starts no valid sequence becomes U+FFFD,
// characters beyond the Basic Multilingual Plane become surrogate pairs.
// Text that came from Java goes back through JNU_SetStringFromObjectField.
jstring JNU_NewStringFromUtf8(JNIEnv* env, const std::string& text);

// Field getters: the field `name` of the object's own class, looked up by the
// signature of the type. A null String or double[] value is refused like a
// null reference.
std::string JNU_GetStringFromObjectField(JNIEnv* env, jobject object, const char* name);
bool JNU_GetBooleanFromObjectField(JNIEnv* env, jobject object, const char* name);
signed char JNU_GetByteFromObjectField(JNIEnv* env, jobject object, const char* name);
unsigned short JNU_GetCharFromObjectField(JNIEnv* env, jobject object, const char* name);
short JNU_GetShortFromObjectField(JNIEnv* env, jobject object, const char* name);
int JNU_GetIntFromObjectField(JNIEnv* env, jobject object, const char* name);
long long JNU_GetLongFromObjectField(JNIEnv* env, jobject object, const char* name);
float JNU_GetFloatFromObjectField(JNIEnv* env, jobject object, const char* name);
double JNU_GetDoubleFromObjectField(JNIEnv* env, jobject object, const char* name);
std::vector<double> JNU_GetDoubleArrayFromObjectField(JNIEnv* env, jobject object,
                                                      const char* name);

// Field setters. A failed setter leaves the field as it was. `value` of the
// string setter is modified UTF-8 (text that came from Java).
void JNU_SetStringFromObjectField(JNIEnv* env, jobject object, const char* name,
                                  const char* value);
void JNU_SetBooleanFromObjectField(JNIEnv* env, jobject object, const char* name, bool value);
// Stores the Java byte with the same bits: 255 is stored as -1.
void JNU_SetByteFromObjectField(JNIEnv* env, jobject object, const char* name,
                                unsigned char value);
void JNU_SetIntFromObjectField(JNIEnv* env, jobject object, const char* name, int value);
void JNU_SetLongFromObjectField(JNIEnv* env, jobject object, const char* name, long long value);
void JNU_SetFloatFromObjectField(JNIEnv* env, jobject object, const char* name, float value);
void JNU_SetDoubleFromObjectField(JNIEnv* env, jobject object, const char* name, double value);
// The field then refers to a new array of the vector's length (an empty
// vector stores an empty array, not null).
void JNU_SetDoubleArrayFromObjectField(JNIEnv* env, jobject object, const char* name,
                                       const std::vector<double>& values);
