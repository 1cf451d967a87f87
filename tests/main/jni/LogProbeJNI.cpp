// Test-only natives of com.koramex.testing.LogProbe: the platform log lines
// of the product library, captured and handed to Java.
#include <jni.h>

#include <memory>
#include <mutex>

#include "com_koramex_testing_LogProbe.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniLocalRef.h"
#include "main/jni/JniUtil.h"
#include "support/LogCapture.h"

namespace {

// JNI names a nested class with a dollar sign between outer and inner name.
const char* const kLineClass = "com/koramex/testing/LogProbe$Line";

// The mutex covers replacing, dropping and reading the capture, so lines cannot read one that stop
// is destroying.
struct Capture {
  std::mutex m_mutex;
  std::unique_ptr<Kx::Test::LogCapture> m_capture;
};

// Never destroyed, so no exit handler touches the log sink.
Capture& TheCapture() {
  static Capture* const capture = new Capture;
  return *capture;
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_koramex_testing_LogProbe_start(JNIEnv* env, jclass type) {
  JniFrame(env, type, "start", [&] {
    Capture& capture = TheCapture();
    std::lock_guard<std::mutex> lock(capture.m_mutex);
    // Dropped before the new one is built. A plain assignment would construct the new capture
    // while the old one still existed and destroy the old one last.
    capture.m_capture.reset();
    capture.m_capture = std::make_unique<Kx::Test::LogCapture>();
  });
}

// Discards the captured lines too, so lines must be called before stop. Without a running capture
// this does nothing.
extern "C" JNIEXPORT void JNICALL Java_com_koramex_testing_LogProbe_stop(JNIEnv* env, jclass type) {
  JniFrame(env, type, "stop", [&] {
    Capture& capture = TheCapture();
    std::lock_guard<std::mutex> lock(capture.m_mutex);
    capture.m_capture.reset();
  });
}

// Returns the lines captured so far and leaves the capture running. With no capture the result is
// an empty array, not null.
extern "C" JNIEXPORT jobjectArray JNICALL Java_com_koramex_testing_LogProbe_lines(JNIEnv* env,
                                                                                 jclass type) {
  return JniFrame(env, type, "lines", jobjectArray(nullptr), [&] {
    // Filled under the lock and converted after it, so building Java objects does not block start
    // or stop.
    std::vector<Kx::Test::LogCapture::Line> lines;
    {
      Capture& capture = TheCapture();
      std::lock_guard<std::mutex> lock(capture.m_mutex);
      if (capture.m_capture) lines = capture.m_capture->Lines();
    }
    JniLocalRef<jobjectArray> array(
        env, JNU_ConstructArrayByName(env, kLineClass, static_cast<unsigned>(lines.size())));
    for (size_t i = 0; i < lines.size(); ++i) {
      // The three references of a round are dropped at its end, which keeps a long log from
      // filling the local reference table.
      JniLocalRef<jstring> tag(env, JNU_NewStringFromUtf8(env, lines[i].tag));
      JniLocalRef<jstring> text(env, JNU_NewStringFromUtf8(env, lines[i].text));
      // The signature must match the Java constructor: an int priority, then tag and text. The
      // cast gives the priority the width that "I" stands for.
      JniLocalRef<jobject> line(env, JNU_ConstructObjectByClassNameAndMethodSignature(
                                         env, kLineClass, "(ILjava/lang/String;Ljava/lang/String;)V",
                                         static_cast<jint>(lines[i].priority), tag.Get(),
                                         text.Get()));
      env->SetObjectArrayElement(array.Get(), static_cast<jsize>(i), line.Get());
    }
    // Hands the reference over to the caller; the wrapper would delete it otherwise.
    return array.Release();
  });
}
