// Test-only natives of com.koramex.modules.FoundationProbe: read the data
// paths back as the library sees them.
#include <jni.h>

#include <string>

#include "com_koramex_modules_FoundationProbe.h"
#include "foundation/DataPaths.h"
#include "main/jni/JniException.h"
#include "main/jni/JniUtil.h"

namespace SFS = Kx::Foundation::SimpleFileSystem;

extern "C" JNIEXPORT jstring JNICALL
Java_com_koramex_modules_FoundationProbe_nativeGetDataCachePath(JNIEnv* env, jclass) {
  // NewStringUTF copies the characters, so the path string only has to last until the end of this
  // statement.
  return env->NewStringUTF(SFS::GetDataCachePath().c_str());
}

extern "C" JNIEXPORT jstring JNICALL
Java_com_koramex_modules_FoundationProbe_nativeGetDataStoragePath(JNIEnv* env, jclass) {
  return env->NewStringUTF(SFS::GetDataStoragePath().c_str());
}

// Converts both arguments before asking for the path, so a failed conversion never reaches the
// lookup.
extern "C" JNIEXPORT jstring JNICALL
Java_com_koramex_modules_FoundationProbe_nativeGetResourceFileName(JNIEnv* env, jclass,
                                                                    jstring name, jstring folder) {
  // A C++ exception must not unwind into the Java VM, and no JniFrame wraps this native. A
  // jni_exception from the conversions is therefore caught here and answered with null.
  try {
    const std::string path = SFS::GetResourceFileName(JNU_GetStringFromObject(env, name),
                                                      JNU_GetStringFromObject(env, folder));
    return env->NewStringUTF(path.c_str());
  } catch (const jni_exception&) {
    return nullptr;
  }
}
