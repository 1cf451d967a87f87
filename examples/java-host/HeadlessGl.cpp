// The native half of HeadlessGl.
#include "HeadlessEgl.h"
#include "HeadlessGl.h"

JNIEXPORT jboolean JNICALL Java_HeadlessGl_open(JNIEnv*, jclass, jint width, jint height) {
  return OpenHeadlessEgl(width, height) ? JNI_TRUE : JNI_FALSE;
}
