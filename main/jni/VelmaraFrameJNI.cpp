// The frame natives of com.koramex.app.android.jni.VelmaraJNI (build, update
// and render, for every view or one), the view state and bitmap snapshot
// records, and the terrain grid resolution.
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "RenderEngine/IKxMapEngine.h"
#include "com_koramex_app_android_jni_VelmaraJNI.h"
#include "foundation/Log.h"
#include "main/jni/JniException.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniLocalRef.h"
#include "main/jni/JniUtil.h"
#include "main/jni/VelmaraJNI.h"

using VelmaraJNI::ToJava;
using VelmaraJNI::EngineId;
using View = IKxMapEngine::View;

namespace {

// Class names are in the form FindClass wants, with slashes for the package and $ before a nested
// class. They are looked up at run time, so renaming or stripping the Java class breaks them
// without a build error.
const char* const kEngineStateClass = "com/koramex/app/android/jni/VelmaraJNI$EngineState";
// 28 parameters: ten floating-point values, three ints, a boolean, seven ints, three longs and
// four booleans. NewEngineState must pass exactly these in this order, because neither the
// compiler nor JNI compares the arguments with this text. A new field means a change here, in that
// call and in the Java constructor together.
const char* const kEngineStateSignature = "(DDFFFFDDFFIIIZIIIIIIIJJJZZZZ)V";
const char* const kBitmapClass = "com/koramex/app/android/jni/VelmaraJNI$KxBitmap";

// Builds the Java record from a finished native state. The casts to jint and jlong matter: varargs
// are read by the width the signature names, so a 32-bit number passed for a J would spoil that
// argument and possibly those after it.
jobject NewEngineState(JNIEnv* env, const IKxMapEngine::EngineState& s) {
  const int* r = s.m_reserved;
  // Varargs: floats travel promoted to double, booleans and ints as int.
  return JNU_ConstructObjectByClassNameAndMethodSignature(
      env, kEngineStateClass, kEngineStateSignature, s.m_latitude, s.m_longitude, s.m_heading, s.m_height,
      s.m_fieldOfView, s.m_declination, s.m_vehicleLatitude, s.m_vehicleLongitude, s.m_vehicleHeading, s.m_zoom,
      jint(s.m_zoomLevel), jint(s.m_interactionMode), jint(s.m_renderingMode), ToJava(s.m_animating),
      jint(s.m_failedTiles), jint(s.m_refusedTiles), jint(s.m_awaitedTiles), jint(r[0]), jint(r[1]), jint(r[2]),
      jint(r[3]),
      jlong(s.m_gpuFootprint),
      jlong(s.m_gpuTextureFootprint), jlong(s.m_gpuVboFootprint), ToJava(s.m_alwaysTrue),
      ToJava(s.m_optimalTileSet), ToJava(s.m_sceneComplete), ToJava(s.m_trafficComplete));
}

// A Java byte[] holds at most 2^31 - 1 bytes; the count is made in 64 bits.
void RequireSnapshotSize(jint width, jint height) {
  // RequireSize throws on a negative number, so from here on both values are real sizes. Zero
  // passes.
  const unsigned w = VelmaraJNI::RequireSize(width, "GetBitmapSnapshot", "width");
  const unsigned h = VelmaraJNI::RequireSize(height, "GetBitmapSnapshot", "height");
  // Four bytes per pixel. Widening w first makes the whole product 64-bit: 65536 x 65536 x 4 is
  // 2^34, which would wrap to 0 in 32 bits and pass the test. Even the two largest jint values
  // stay below 2^64.
  const uint64_t bytes = uint64_t(w) * h * 4;
  // For a square the limit lies at 23170 pixels a side: that makes 2147395600 bytes and fits,
  // while 23171 makes 2147580964 and is refused.
  if (bytes > uint64_t(std::numeric_limits<jint>::max())) {
    throw std::invalid_argument("GetBitmapSnapshot: " + std::to_string(w) + " x " + std::to_string(h) +
                                " pixels do not fit in a Java array");
  }
}

}  // namespace

// The suffix decides between the overloads: __F has only the time step and lets the engine take
// its views, __JF below names one view. dt is passed on unchecked.
extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_UpdateAndRenderAndBuild__F(
    JNIEnv* env, jobject self, jfloat dt) {
  VelmaraJNI::WithEngine(env, self, "UpdateAndRenderAndBuild", [&](IKxMapEngine& engine) {
    engine.UpdateAndRenderAndBuild(dt);
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_UpdateAndRender__F(JNIEnv* env,
                                                                                                jobject self,
                                                                                                jfloat dt) {
  VelmaraJNI::WithEngine(env, self, "UpdateAndRender", [&](IKxMapEngine& engine) {
    engine.UpdateAndRender(dt);
  });
}

// Nothing follows the double underscore since this overload has no parameters; the underscores
// must stay, or the name would no longer match the overloaded form.
extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_Build__(JNIEnv* env, jobject self) {
  VelmaraJNI::WithEngine(env, self, "Build", [&](IKxMapEngine& engine) {
    engine.Build();
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_Update__F(JNIEnv* env, jobject self,
                                                                                       jfloat dt) {
  VelmaraJNI::WithEngine(env, self, "Update", [&](IKxMapEngine& engine) {
    engine.Update(dt);
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_Render__(JNIEnv* env, jobject self) {
  VelmaraJNI::WithEngine(env, self, "Render", [&](IKxMapEngine& engine) {
    engine.Render();
  });
}

// Draws one view. The id is only converted, so whether it names a living view is for the engine to
// find out.
extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_Render__J(JNIEnv* env, jobject self,
                                                                                       jlong view) {
  VelmaraJNI::WithEngine(env, self, "Render", [&](IKxMapEngine& engine) {
    engine.Render(EngineId<View>(view));
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_Update__JF(JNIEnv* env, jobject self,
                                                                                        jlong view, jfloat dt) {
  VelmaraJNI::WithEngine(env, self, "Update", [&](IKxMapEngine& engine) {
    engine.Update(EngineId<View>(view), dt);
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_UpdateAndRender__JF(
    JNIEnv* env, jobject self, jlong view, jfloat dt) {
  VelmaraJNI::WithEngine(env, self, "UpdateAndRender", [&](IKxMapEngine& engine) {
    engine.UpdateAndRender(EngineId<View>(view), dt);
  });
}

// One engine call rather than the three natives Update, Render and Build in a row, so the order of
// the steps is the engine's and not the host's.
extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_UpdateAndRenderAndBuild__JF(
    JNIEnv* env, jobject self, jlong view, jfloat dt) {
  VelmaraJNI::WithEngine(env, self, "UpdateAndRenderAndBuild", [&](IKxMapEngine& engine) {
    engine.UpdateAndRenderAndBuild(EngineId<View>(view), dt);
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_Build__J(JNIEnv* env, jobject self,
                                                                                      jlong view) {
  VelmaraJNI::WithEngine(env, self, "Build", [&](IKxMapEngine& engine) {
    engine.Build(EngineId<View>(view));
  });
}

// Hands the state back as a new record in element 0 of the caller's array; the boolean tells
// whether there was one.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetViewState(JNIEnv* env,
                                                                                              jobject self,
                                                                                              jlong view,
                                                                                              jobjectArray out) {
  return VelmaraJNI::WithEngine(env, self, "GetViewState", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    if (out == nullptr) throw jni_exception();
    IKxMapEngine::EngineState state;
    // The engine fills a native struct first. If it has no state for the view, false is returned
    // and the array keeps its old element.
    if (!engine.GetViewState(EngineId<View>(view), state)) return jboolean(JNI_FALSE);
    JniLocalRef<jobject> record(env, NewEngineState(env, state));
    // The array takes its own reference to the record, so the record outlives the local one held
    // here.
    env->SetObjectArrayElement(out, 0, record.Get());
    // SetObjectArrayElement returns nothing, so its failure shows only as a pending Java
    // exception: an empty array gives ArrayIndexOutOfBoundsException, an array of another class
    // ArrayStoreException.
    if (env->ExceptionCheck()) throw jni_exception();
    return jboolean(JNI_TRUE);
  });
}

// Copies a rectangle of the picture into a new KxBitmap record. The pixels pass through a native
// bitmap and a Java byte array, so for a moment the picture is held twice.
extern "C" JNIEXPORT jobject JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetBitmapSnapshot(
    JNIEnv* env, jobject self, jint x, jint y, jint width, jint height) {
  return VelmaraJNI::WithEngine(env, self, "GetBitmapSnapshot", jobject(nullptr), [&](IKxMapEngine& engine) {
    // Comes before the engine call for two reasons: no picture is read that could not be returned,
    // and the unsigned casts below can't turn a negative size into a huge one.
    RequireSnapshotSize(width, height);
    const KxBitmap bitmap =
        engine.GetBitmapSnapshot(x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // The engine said why (not its context's thread, a rectangle it cannot
    // read): a blank bitmap would pass for the map.
    if (!bitmap.GetPixels() && bitmap.GetSize() == 0 && width > 0 && height > 0) {
      // Reached only when both sides were above zero. A request of width or height 0 rightly has
      // no pixels and goes on to return an empty record.
      throw std::runtime_error("GetBitmapSnapshot: no picture; see the engine's error line");
    }
    JniLocalRef<jclass> type(env, env->FindClass(kBitmapClass));
    // A failed FindClass leaves its Java exception pending, so the native just unwinds and adds no
    // message of its own.
    if (!type) throw jni_exception();
    // The constructor takes the byte array and three ints, which the call below fills with width,
    // height and format in that order. Swapped ints would not be noticed by JNI.
    const jmethodID constructor = env->GetMethodID(type.Get(), "<init>", "([BIII)V");
    if (constructor == nullptr) {
      KX_LOG(JniLogTopic(), Kx::Foundation::LogLevel_Verbose) << "Failed to GetMethodID() for KxBitmap";
      throw jni_exception();
    }
    // Copies the bytes while the bitmap is still alive; the Java array does not depend on it
    // afterwards.
    JniLocalRef<jbyteArray> pixels(env, JNU_NewByteArray(env, bitmap.GetPixels().get(), bitmap.GetSize()));
    return JNU_ConstructObjectByClassAndMethod(env, type.Get(), constructor, pixels.Get(),
                                               jint(bitmap.GetWidth()), jint(bitmap.GetHeight()),
                                               jint(bitmap.GetFormat()));
  });
}

// Takes no view, so it is a setting of the engine as a whole. The number is cast unchecked and
// must be one of eTerrainGridResolution's values as Java knows them.
extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetTerrainGridResolution(
    JNIEnv* env, jobject self, jint resolution) {
  VelmaraJNI::WithEngine(env, self, "SetTerrainGridResolution", [&](IKxMapEngine& engine) {
    engine.SetTerrainGridResolution(
        static_cast<IKxMapEngine::eTerrainGridResolution>(resolution));
  });
}
