#pragma once
#include <jni.h>

#include <string>

// Conversions between Java values and native ones, shared by every native.
// Each succeeds or throws jni_exception; none caches anything or locks.

// The string's modified UTF-8 bytes. A null reference is refused before any
// JNI call (nothing pending); characters that cannot be had leave the VM's
// exception pending.
std::string JNU_GetStringFromObject(JNIEnv* env, jstring string);
