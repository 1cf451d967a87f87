// The input and camera natives of com.koramex.app.android.jni.VelmaraJNI:
// touches, camera modes, look-at and zoom, region fitting, and the pixel
// conversions. Setters are queued on the view; getters, CalcRegion, the
// pixel form of SetZoomLevel and the conversions read the view's camera at
// once on the calling thread (the camera manager's and the scene's mutexes
// keep them apart from Update). Out arrays must hold at least one element:
// an empty one fails the call before anything is written.
#include "RenderEngine/IKxMapEngine.h"
#include "com_koramex_app_android_jni_VelmaraJNI.h"
#include "main/jni/JniArrayElements.h"
#include "main/jni/JniException.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniUtil.h"
#include "main/jni/VelmaraJNI.h"

using VelmaraJNI::ToJava;
using VelmaraJNI::EngineId;
using VelmaraJNI::WithEngine;
using View = IKxMapEngine::View;

namespace {

// Only converts the Java long to the engine's typed view id. Nothing here checks that the view
// still exists or belongs to this engine, so that question is left to the engine call that
// receives it.
const View* ViewOf(jlong view) { return EngineId<View>(view); }

// The host's pixel arguments as the engine takes them: a negative value
// stands for a pixel far beyond the right or bottom edge.
unsigned Pixel(jint value) { return static_cast<unsigned>(value); }

// Reads the two float fields by name, so any Java class with float fields "x" and "y" will do, and
// renaming them in Java breaks the lookup at run time, not at build time. Index 0 of the result is
// x and index 1 is y, the order WorldToViewport relies on when it writes a point back.
Kx::math::Point2<float> ScreenPointOf(JNIEnv* env, jobject point) {
  const float x = JNU_GetFloatFromObjectField(env, point, "x");
  const float y = JNU_GetFloatFromObjectField(env, point, "y");
  return Kx::math::Point2<float>(x, y);
}

// Meant for out objects: called before the engine is asked, so that a null is refused on every
// call and not just on those where the engine has something to write.
void RequireObject(jobject object) {
  if (object == nullptr) throw jni_exception();
}

}  // namespace

// x and y stay signed here, unlike in the natives that go through Pixel, so a touch left of or
// above the view keeps its negative coordinate. The event number is cast without a range check:
// the Java constants must have the same values as eTouchEvent.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_HandleTouchEvent(
    JNIEnv* env, jobject self, jlong view, jlong time, jint event, jint x, jint y, jfloat zoomValue) {
  return WithEngine(env, self, "HandleTouchEvent", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.HandleTouchEvent(ViewOf(view), static_cast<unsigned long long>(time),
                                          static_cast<IKxMapEngine::eTouchEvent>(event), x, y, zoomValue));
  });
}

// The two fingers come as Java objects with float coordinates, not as ints like the single touch.
// Both are read in full before the engine is called, so the engine gets the pair in one event and
// never half of it.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_HandleMultiTouchEvent(
    JNIEnv* env, jobject self, jlong view, jlong time, jint event, jobject first, jobject second) {
  return WithEngine(env, self, "HandleMultiTouchEvent", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    const Kx::math::Point2<float> a = ScreenPointOf(env, first);
    const Kx::math::Point2<float> b = ScreenPointOf(env, second);
    return ToJava(engine.HandleMultiTouchEvent(ViewOf(view), static_cast<unsigned long long>(time),
                                               static_cast<IKxMapEngine::eTouchEvent>(event), a, b));
  });
}

// The time is passed on as it came; neither its sign nor its range is looked at here. The boolean
// is the engine's own answer.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetTransitionTime(
    JNIEnv* env, jobject self, jlong view, jfloat time) {
  return WithEngine(env, self, "SetTransitionTime", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.SetTransitionTime(ViewOf(view), time));
  });
}

// The cast accepts whatever int Java sends, even one that names no mode. The Java constants and
// eInteractionMode have to keep the same numbers, because the getter below hands the enum's value
// back as a plain int.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetInteractionMode(
    JNIEnv* env, jobject self, jlong view, jint mode) {
  return WithEngine(env, self, "SetInteractionMode", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.SetInteractionMode(ViewOf(view), static_cast<IKxMapEngine::eInteractionMode>(mode)));
  });
}

// Since the setter is queued and this reads at once, a call right after SetInteractionMode may
// still give the mode from before it.
extern "C" JNIEXPORT jint JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetInteractionMode(JNIEnv* env,
                                                                                                jobject self,
                                                                                                jlong view) {
  return WithEngine(env, self, "GetInteractionMode", jint(0), [&](IKxMapEngine& engine) {
    return jint(engine.GetInteractionMode(ViewOf(view)));
  });
}

// Same contract as SetInteractionMode: an unchecked cast, so the numbers of eMultiTouchMode are
// shared with Java and must not be reordered on one side alone.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetMultiTouchMode(
    JNIEnv* env, jobject self, jlong view, jint mode) {
  return WithEngine(env, self, "SetMultiTouchMode", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.SetMultiTouchMode(ViewOf(view), static_cast<IKxMapEngine::eMultiTouchMode>(mode)));
  });
}

extern "C" JNIEXPORT jint JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetMultiTouchMode(JNIEnv* env,
                                                                                               jobject self,
                                                                                               jlong view) {
  return WithEngine(env, self, "GetMultiTouchMode", jint(0), [&](IKxMapEngine& engine) {
    return jint(engine.GetMultiTouchMode(ViewOf(view)));
  });
}

// Takes a view, so views of one engine can be given different rendering modes. The number is also
// what the view state record carries as its rendering mode, so a change of eRenderingMode touches
// Java in both places.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetRenderingMode(
    JNIEnv* env, jobject self, jlong view, jint mode) {
  return WithEngine(env, self, "SetRenderingMode", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.SetRenderingMode(ViewOf(view), static_cast<IKxMapEngine::eRenderingMode>(mode)));
  });
}

extern "C" JNIEXPORT jint JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetRenderingMode(JNIEnv* env,
                                                                                              jobject self,
                                                                                              jlong view) {
  return WithEngine(env, self, "GetRenderingMode", jint(0), [&](IKxMapEngine& engine) {
    return jint(engine.GetRenderingMode(ViewOf(view)));
  });
}

// Returns nothing, unlike the mode setters above: a caller who needs to know the outcome has to
// ask GetOrientation, and may still see the former value while the change is queued.
extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetOrientation(JNIEnv* env,
                                                                                            jobject self,
                                                                                            jlong view,
                                                                                            jint orientation) {
  WithEngine(env, self, "SetOrientation", [&](IKxMapEngine& engine) {
    engine.SetOrientation(ViewOf(view), static_cast<IKxMapEngine::eOrientation>(orientation));
  });
}

extern "C" JNIEXPORT jint JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetOrientation(JNIEnv* env,
                                                                                            jobject self,
                                                                                            jlong view) {
  return WithEngine(env, self, "GetOrientation", jint(0), [&](IKxMapEngine& engine) {
    return jint(engine.GetOrientation(ViewOf(view)));
  });
}

// Latitude comes before longitude, both as doubles, so swapping them compiles without a word. Only
// the heading is a float. The move is queued: a conversion such as GetLatLon called straight after
// may still answer for the camera as it was.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_LookAt(
    JNIEnv* env, jobject self, jlong view, jdouble latitude, jdouble longitude, jfloat heading) {
  return WithEngine(env, self, "LookAt", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.LookAt(ViewOf(view), latitude, longitude, heading));
  });
}

// The part after the double underscore is JNI's encoding of the Java parameters, J for long and F
// for float. It is needed because SetZoomLevel is overloaded; if the Java signature changes, this
// name must change with it or the call fails with an UnsatisfiedLinkError.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetZoomLevel__JF(
    JNIEnv* env, jobject self, jlong view, jfloat zoom) {
  return WithEngine(env, self, "SetZoomLevel", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.SetZoomLevel(ViewOf(view), zoom));
  });
}

// The overload that zooms with regard to a pixel and reports a latitude and longitude. In its name
// II are the two ints and each _3D is a double array, "[D" with the bracket escaped.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetZoomLevel__JFII_3D_3D(
    JNIEnv* env, jobject self, jlong view, jfloat zoom, jint x, jint y, jdoubleArray latitudeOut,
    jdoubleArray longitudeOut) {
  return WithEngine(env, self, "SetZoomLevel", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // The wrappers must outlive the engine call, since lat and lon below are references to
    // elements they hold. Making them locals of this lambda keeps them alive until the engine has
    // written both values.
    JniArrayElements<jdoubleArray> latitude(env, latitudeOut);
    JniArrayElements<jdoubleArray> longitude(env, longitudeOut);
    // Both Out calls come before the engine call, so a longitude array that is empty stops the
    // native while the latitude array is still untouched.
    double& lat = latitude.Out("SetZoomLevel", "latitude");
    double& lon = longitude.Out("SetZoomLevel", "longitude");
    // Pixel turns -1 into 4294967295, the largest unsigned value, so a negative x or y isn't
    // rejected here but reaches the engine as a very distant pixel.
    return ToJava(engine.SetZoomLevel(ViewOf(view), zoom, Pixel(x), Pixel(y), lat, lon));
  });
}

// Reads the camera at once, so right after the queued form of SetZoomLevel the answer may still be
// the old zoom.
extern "C" JNIEXPORT jfloat JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetZoomLevel(JNIEnv* env,
                                                                                            jobject self,
                                                                                            jlong view) {
  return WithEngine(env, self, "GetZoomLevel", jfloat(0), [&](IKxMapEngine& engine) {
    return jfloat(engine.GetZoomLevel(ViewOf(view)));
  });
}

// Carries no target zoom: the call only tells the engine to begin, and the end is a separate call
// that the host has to make.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_BeginSmoothZoomIn(JNIEnv* env,
                                                                                                   jobject self,
                                                                                                   jlong view) {
  return WithEngine(env, self, "BeginSmoothZoomIn", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.BeginSmoothZoomIn(ViewOf(view)));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_BeginSmoothZoomOut(JNIEnv* env,
                                                                                                    jobject self,
                                                                                                    jlong view) {
  return WithEngine(env, self, "BeginSmoothZoomOut", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.BeginSmoothZoomOut(ViewOf(view)));
  });
}

// Serves both directions; it takes no argument to say whether BeginSmoothZoomIn or
// BeginSmoothZoomOut came before it.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_EndSmoothZoom(JNIEnv* env,
                                                                                               jobject self,
                                                                                               jlong view) {
  return WithEngine(env, self, "EndSmoothZoom", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.EndSmoothZoom(ViewOf(view)));
  });
}

// Four doubles for the region in the order north, west, south, east, then four ints for the pixel
// rectangle as x, y, width, height. Nothing in the types guards that order, and it must match
// CalcRegion's.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_ShowRegion(
    JNIEnv* env, jobject self, jlong view, jdouble north, jdouble west, jdouble south, jdouble east, jint x, jint y,
    jint width, jint height) {
  return WithEngine(env, self, "ShowRegion", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // Width and height go through Pixel as well, so a negative size becomes a huge one: -1 arrives
    // as 4294967295. No size is refused on this side.
    return ToJava(engine.ShowRegion(ViewOf(view), north, west, south, east, Pixel(x), Pixel(y), Pixel(width),
                                    Pixel(height)));
  });
}

// Takes the same region and rectangle as ShowRegion, but hands the zoom and the position back to
// the caller instead of queuing a change on the view.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_CalcRegion(
    JNIEnv* env, jobject self, jlong view, jdouble north, jdouble west, jdouble south, jdouble east, jint x, jint y,
    jint width, jint height, jfloatArray zoomOut, jdoubleArray latitudeOut, jdoubleArray longitudeOut,
    jboolean fitSides) {
  return WithEngine(env, self, "CalcRegion", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // Three separate arrays since Java has no out parameters: the zoom is a float and the position
    // two doubles, and the array types have to match the signature letters Java declares.
    JniArrayElements<jfloatArray> zoom(env, zoomOut);
    JniArrayElements<jdoubleArray> latitude(env, latitudeOut);
    JniArrayElements<jdoubleArray> longitude(env, longitudeOut);
    // All three references are taken before the engine runs. If the last array is empty, the call
    // ends here and the zoom and latitude arrays keep what they held.
    float& z = zoom.Out("CalcRegion", "zoom");
    double& lat = latitude.Out("CalcRegion", "latitude");
    double& lon = longitude.Out("CalcRegion", "longitude");
    // fitSides is a byte in JNI, so it is compared with JNI_FALSE rather than with JNI_TRUE: any
    // value other than 0 counts as true.
    return ToJava(engine.CalcRegion(ViewOf(view), north, west, south, east, Pixel(x), Pixel(y), Pixel(width),
                                    Pixel(height), z, lat, lon, fitSides != JNI_FALSE));
  });
}

// The boolean tells "no position under this pixel" from a real position at latitude 0, longitude
// 0, which the record alone could not do.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetLatLon(
    JNIEnv* env, jobject self, jlong view, jint x, jint y, jobject positionOut) {
  return WithEngine(env, self, "GetLatLon", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // Checked first, so a null record fails even for a pixel that has no position and would never
    // be written.
    RequireObject(positionOut);
    const std::optional<Kx::math::LatLonHeight> position = engine.GetLatLon(ViewOf(view), Pixel(x), Pixel(y));
    // On false the record keeps its former fields, so the caller must look at the result before
    // reading it.
    if (!position) return jboolean(JNI_FALSE);
    VelmaraJNI::SetLatLonHeight(env, positionOut, *position);
    return jboolean(JNI_TRUE);
  });
}

// The opposite direction of GetLatLon: a position record goes in and a pixel comes out, as floats
// and so with fractions of a pixel, while GetLatLon takes whole ones.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_WorldToViewport(
    JNIEnv* env, jobject self, jlong view, jobject position, jobject pointOut) {
  return WithEngine(env, self, "WorldToViewport", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    RequireObject(pointOut);
    // Copies the three Java fields into a native value, so the engine works on numbers and never
    // touches the Java object.
    const Kx::math::LatLonHeight world = VelmaraJNI::GetLatLonHeight(env, position);
    const std::optional<Kx::math::Point2<float>> pixel = engine.WorldToViewport(ViewOf(view), world);
    // No pixel for this position: false is returned and the point is left as it was.
    if (!pixel) return jboolean(JNI_FALSE);
    // Index 0 goes to "x" and index 1 to "y", the same pairing ScreenPointOf uses when reading.
    JNU_SetFloatFromObjectField(env, pointOut, "x", (*pixel)[0]);
    JNU_SetFloatFromObjectField(env, pointOut, "y", (*pixel)[1]);
    return jboolean(JNI_TRUE);
  });
}
