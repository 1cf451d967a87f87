// The view and render-buffer natives of com.koramex.app.android.jni.VelmaraJNI.
// Sizes and dots per inch from Java are checked before they reach the
// engine's unsigned sizes: a negative size or a quotient that is not a
// positive number fails with VelmaraException.
#include "RenderEngine/IKxMapEngine.h"
#include "com_koramex_app_android_jni_VelmaraJNI.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniHandleMap.h"
#include "main/jni/VelmaraJNI.h"

using VelmaraJNI::ToJava;
using VelmaraJNI::EngineId;
using VelmaraJNI::JavaId;
using VelmaraJNI::RequireSize;
using View = IKxMapEngine::View;
using RenderBufferObject = IKxMapEngine::RenderBufferObject;

namespace {

// CreateView of either form: an unknown configuration makes no view and
// raises nothing; sizes and dots per inch are checked before `make` runs.
template <typename Make>
jlong CreateView(JNIEnv* env, jobject self, jlong confHandle, jint width, jint height, jfloat f1, jfloat f2,
                 Make&& make) {
  // Uses JniFrame and not WithEngine because the configuration has to be looked up before an
  // engine is demanded. The order of the steps decides what the caller sees: an unknown
  // configuration gives a plain 0 even when there is no engine or the sizes are bad.
  return JniFrame(env, self, "CreateView", jlong(0), [&] {
    JNU_VerifyThread();
    const auto conf = JniHandleMap::Global().Lookup<IKxMapEngine::Conf>(confHandle);
    // Written as jlong(0) because the return statements of a lambda without a declared result must
    // agree on one type; a bare 0 would be an int and would clash with the last return.
    if (!conf) return jlong(0);
    const auto engine = VelmaraJNI::RequireEngine(env, self);
    // Width is checked before height, so if both are negative the error is about the width. The
    // names passed along identify the native and the argument in that error.
    const unsigned w = RequireSize(width, "CreateView", "width");
    const unsigned h = RequireSize(height, "CreateView", "height");
    VelmaraJNI::RequireDotsPerInch(f1, f2, "CreateView");
    // By now the arguments have passed their checks, so `make` runs at most once and only with
    // usable sizes. JavaId turns the new view into the jlong that Java later passes back to the
    // view natives.
    return JavaId(make(*engine, conf, w, h));
  });
}

}  // namespace

extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_CreateView__JIIIIFF(
    JNIEnv* env, jobject self, jlong confHandle, jint x, jint y, jint width, jint height, jfloat f1, jfloat f2) {
  // The helper checks the sizes and passes them back as `w` and `h`. The lambda must use those,
  // although the raw `width` and `height` are still in scope. Capturing by reference works because
  // the lambda runs before this function returns. `conf` is declared auto so that the type given
  // by the handle map need not be spelled out.
  return CreateView(env, self, confHandle, width, height, f1, f2,
                    [&](IKxMapEngine& engine, const auto& conf, unsigned w, unsigned h) {
    return engine.CreateView(conf, static_cast<unsigned>(x), static_cast<unsigned>(y), w, h, f1, f2);
  });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_CreateView__JFIIIIFF(
    JNIEnv* env, jobject self, jlong confHandle, jfloat zoom, jint x, jint y, jint width, jint height, jfloat f1,
    jfloat f2) {
  // Differs from the other form only in the zoom, which is captured here and goes to the engine
  // just after the configuration. The shared helper neither sees nor checks it.
  return CreateView(env, self, confHandle, width, height, f1, f2,
                    [&](IKxMapEngine& engine, const auto& conf, unsigned w, unsigned h) {
    return engine.CreateView(conf, zoom, static_cast<unsigned>(x), static_cast<unsigned>(y), w, h, f1, f2);
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_DeleteView(JNIEnv* env,
                                                                                            jobject self,
                                                                                            jlong view) {
  return VelmaraJNI::WithEngine(env, self, "DeleteView", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.DeleteView(EngineId<View>(view)));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_ResizeView__JIIII(
    JNIEnv* env, jobject self, jlong view, jint x, jint y, jint width, jint height) {
  return VelmaraJNI::WithEngine(env, self, "ResizeView", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // Both sizes are checked before the engine is called, so a bad height does not leave the view
    // resized in width only.
    const unsigned w = RequireSize(width, "ResizeView", "width");
    const unsigned h = RequireSize(height, "ResizeView", "height");
    // x and y are passed without the unsigned casts that CreateView uses, so a negative position
    // is still negative when it is handed to the call.
    return ToJava(engine.ResizeView(EngineId<View>(view), x, y, w, h));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_ResizeView__JIIIIFF(
    JNIEnv* env, jobject self, jlong view, jint x, jint y, jint width, jint height, jfloat f1, jfloat f2) {
  return VelmaraJNI::WithEngine(env, self, "ResizeView", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    const unsigned w = RequireSize(width, "ResizeView", "width");
    const unsigned h = RequireSize(height, "ResizeView", "height");
    // The dots per inch are checked last, after both sizes, and still ahead of the engine call, so
    // a rejected value leaves the view as it was.
    VelmaraJNI::RequireDotsPerInch(f1, f2, "ResizeView");
    return ToJava(engine.ResizeView(EngineId<View>(view), x, y, w, h, f1, f2));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_EnableView(JNIEnv* env,
                                                                                            jobject self,
                                                                                            jlong view) {
  return VelmaraJNI::WithEngine(env, self, "EnableView", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.EnableView(EngineId<View>(view)));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_DisableView(JNIEnv* env,
                                                                                             jobject self,
                                                                                             jlong view) {
  return VelmaraJNI::WithEngine(env, self, "DisableView", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.DisableView(EngineId<View>(view)));
  });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_CreateRenderBufferObject(
    JNIEnv* env, jobject self, jint width, jint height) {
  return VelmaraJNI::WithEngine(env, self, "CreateRenderBufferObject", jlong(0), [&](IKxMapEngine& engine) {
    const unsigned w = RequireSize(width, "CreateRenderBufferObject", "width");
    const unsigned h = RequireSize(height, "CreateRenderBufferObject", "height");
    // The returned jlong is the handle that the delete, bind, unbind and status natives below
    // expect. A 0 is the fallback.
    return JavaId(engine.CreateRenderBufferObject(w, h));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_DeleteRenderBufferObject(
    JNIEnv* env, jobject self, jlong id) {
  return VelmaraJNI::WithEngine(env, self, "DeleteRenderBufferObject", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // The jlong carries no type, so RenderBufferObject is named here. A view handle passed by
    // mistake would compile just as well, which leaves it to the Java side to keep the two kinds
    // apart.
    return ToJava(engine.DeleteRenderBufferObject(EngineId<RenderBufferObject>(id)));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_BindRenderBufferObject(
    JNIEnv* env, jobject self, jlong id) {
  return VelmaraJNI::WithEngine(env, self, "BindRenderBufferObject", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.BindRenderBufferObject(EngineId<RenderBufferObject>(id)));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_UnBindRenderBufferObject(
    JNIEnv* env, jobject self, jlong id) {
  return VelmaraJNI::WithEngine(env, self, "UnBindRenderBufferObject", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.UnBindRenderBufferObject(EngineId<RenderBufferObject>(id)));
  });
}

extern "C" JNIEXPORT jint JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetRenderBufferObjectStatus(
    JNIEnv* env, jobject self, jlong id) {
  // The fallback is 0, so a caller that sees 0 cannot tell from the number alone whether the
  // engine reported a status of that value or the call failed.
  return VelmaraJNI::WithEngine(env, self, "GetRenderBufferObjectStatus", jint(0), [&](IKxMapEngine& engine) {
    // The engine's status becomes a plain jint by value, with no mapping to separate Java codes,
    // so Java has to compare it with the engine's own numbers.
    return static_cast<jint>(
        engine.GetRenderBufferObjectStatus(EngineId<RenderBufferObject>(id)));
  });
}
