// Natives of com.koramex.modules.Foundation: the host tells the library
// where its cache and storage directories are.
#include <exception>
#include <string>

#include "com_koramex_modules_Foundation.h"
#include "foundation/DataPaths.h"
#include "foundation/Log.h"
#include "main/jni/JniException.h"
#include "main/jni/JniUtil.h"

KX_LOG_INIT();

namespace {

// A null path from the host is ignored with a warning: the stored path stays.
void SetPathFromHost(JNIEnv* env, jstring path, const char* native,
                     void (*set)(const std::string&)) {
  if (path == nullptr) {
    KX_LOG_HERE(Kx::Foundation::LogLevel_Warning) << native << ": null path ignored";
    return;
  }
  try {
    set(JNU_GetStringFromObject(env, path));
  } catch (const jni_exception&) {
    // The VM's exception (out of memory) is pending and reaches Java.
  } catch (const std::exception& e) {
    KX_LOG_HERE(Kx::Foundation::LogLevel_Error) << native << ": " << e.what();
  }
}

}  // namespace

extern "C" JNIEXPORT void JNICALL
Java_com_koramex_modules_Foundation_nativeSetDataCachePath(JNIEnv* env, jclass, jstring path) {
  SetPathFromHost(env, path, "nativeSetDataCachePath",
                  Kx::Foundation::SimpleFileSystem::SetDataCachePath);
}

extern "C" JNIEXPORT void JNICALL
Java_com_koramex_modules_Foundation_nativeSetDataStoragePath(JNIEnv* env, jclass, jstring path) {
  SetPathFromHost(env, path, "nativeSetDataStoragePath",
                  Kx::Foundation::SimpleFileSystem::SetDataStoragePath);
}
