// The native half of com.koramex.headless.HeadlessGl.
#include "HeadlessEgl.h"
#include "com_koramex_headless_HeadlessGl.h"

// Maps the bool onto JNI's constants; the context becomes current on the calling Java thread.
JNIEXPORT jboolean JNICALL Java_com_koramex_headless_HeadlessGl_open(JNIEnv*, jclass, jint width, jint height) {
  return OpenHeadlessEgl(width, height) ? JNI_TRUE : JNI_FALSE;
}
