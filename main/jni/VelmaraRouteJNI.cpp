// The vehicle, route and turn-arrow natives of
// com.koramex.app.android.jni.VelmaraJNI. The vehicle natives reach every
// view that exists at the call; the route natives name one view and are
// queued on it, except GetDefaultArrowParams, which answers at once.
#include <list>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/IKxMapEngine.h"
#include "com_koramex_app_android_jni_VelmaraJNI.h"
#include "foundation/Math/LatLonHeight.h"
#include "foundation/Log.h"
#include "main/jni/JniException.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniHandleMap.h"
#include "main/jni/JniLocalRef.h"
#include "main/jni/JniUtil.h"
#include "main/jni/VelmaraJNI.h"

using VelmaraJNI::EngineId;
using View = IKxMapEngine::View;

namespace {

// Class name in the form JNI lookups use: slashes between packages and a literal "$" before the
// nested class. Exported function names need the escaped spelling instead.
const char* const kArrowParamsClass = "com/koramex/app/android/jni/VelmaraJNI$KxMapArrowParams";

// Local to this file, which does not import VelmaraJNI::ToJava as its neighbours do. Adding that
// using-declaration here would put two functions of the same name in reach of the calls below.
jboolean ToJava(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

// Only the container changes, from the vector that the JNU helper returns to the list the engine
// takes. Order and duplicates are kept, which ReorderRoutes depends on because the order is its
// whole message.
std::list<std::string> NamesFromJava(JNIEnv* env, jobjectArray names) {
  const std::vector<std::string> strings = JNU_GetStringsFromArray(env, names);
  return std::list<std::string>(strings.begin(), strings.end());
}

// A route native that takes the view and one route name.
template <typename Result, typename Call>
Result WithRoute(JNIEnv* env, jobject self, const char* name, Result failure, jstring route, Call&& call) {
  // Result is deduced from `failure` alone, so callers cast JNI_FALSE to jboolean, and natives
  // that return void pass 0 and return 0 from their lambda. The route name is converted once an
  // engine is at hand. It is a temporary that lasts until `call` returns, so `call` may use its
  // reference but must not keep it.
  return VelmaraJNI::WithEngine(env, self, name, failure,
                                [&](IKxMapEngine& engine) { return call(engine, JNU_GetStringFromObject(env, route)); });
}

jobject ArrowParamsToJava(JNIEnv* env, const KxMapArrowParams& params) {
  // "()V" selects the constructor without arguments; the values are filled in afterwards, field by
  // field. Until the final Release, `record` owns the reference, so an exception while a field is
  // being set does not leak it.
  JniLocalRef<jobject> record(
      env, JNU_ConstructObjectByClassNameAndMethodSignature(env, kArrowParamsClass, "()V"));
  jobject r = record.Get();
  // The fields are found by name at run time, so a renamed Java field still compiles here and
  // fails only when this code runs. Java bytes are signed: a channel above 127 reads as negative
  // there, for example 200 as -56, and has to be masked with 0xFF to get the number back.
  JNU_SetByteFromObjectField(env, r, "outer_color_r", params.GetOuterColorRed());
  JNU_SetByteFromObjectField(env, r, "outer_color_g", params.GetOuterColorGreen());
  JNU_SetByteFromObjectField(env, r, "outer_color_b", params.GetOuterColorBlue());
  JNU_SetByteFromObjectField(env, r, "outer_color_a", params.GetOuterColorAlpha());
  JNU_SetByteFromObjectField(env, r, "inner_color_r", params.GetInnerColorRed());
  JNU_SetByteFromObjectField(env, r, "inner_color_g", params.GetInnerColorGreen());
  JNU_SetByteFromObjectField(env, r, "inner_color_b", params.GetInnerColorBlue());
  JNU_SetByteFromObjectField(env, r, "inner_color_a", params.GetInnerColorAlpha());
  JNU_SetDoubleFromObjectField(env, r, "length_backward", params.LengthBackward());
  JNU_SetDoubleFromObjectField(env, r, "length_forward", params.LengthForward());
  JNU_SetBooleanFromObjectField(env, r, "detached_head", params.DetachedHead());
  JNU_SetBooleanFromObjectField(env, r, "stretch_right", params.StretchRight());
  // The two width arrays are spelled in camel case, unlike the underscored names above. The
  // strings have to follow the Java fields exactly, so they must not be made uniform on this side
  // alone.
  JNU_SetDoubleArrayFromObjectField(env, r, "outerWidths", params.OuterWidths());
  JNU_SetDoubleArrayFromObjectField(env, r, "innerWidths", params.InnerWidths());
  // Hands the finished record to the caller, who now owns the local reference. `r` was only a
  // borrowed copy of it.
  return record.Release();
}

}  // namespace

// ---- Vehicle ----

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetVehiclePosition__DDFI(
    JNIEnv* env, jobject self, jdouble latitude, jdouble longitude, jfloat heading, jint accuracy) {
  // The suffix __DDFI stands for double, double, float, int. This form takes bare coordinates with
  // no height and no route points; the record form below supplies those through another engine
  // overload.
  VelmaraJNI::WithEngine(env, self, "SetVehiclePosition", [&](IKxMapEngine& engine) {
    engine.SetVehiclePosition(latitude, longitude, heading, static_cast<unsigned>(accuracy));
  });
}

// The record form: the nested record class's "$" is "_00024" in the name.
extern "C" JNIEXPORT void JNICALL
Java_com_koramex_app_android_jni_VelmaraJNI_SetVehiclePosition__Lcom_koramex_app_android_jni_VelmaraJNI_00024LatLonHeight_2DILcom_koramex_app_android_jni_VelmaraJNI_00024LatLonHeight_2Lcom_koramex_app_android_jni_VelmaraJNI_00024LatLonHeight_2(
    JNIEnv* env, jobject self, jobject position, jdouble heading, jint accuracy, jobject routePointAhead,
    jobject routePointBehind) {
  VelmaraJNI::WithEngine(env, self, "SetVehiclePosition", [&](IKxMapEngine& engine) {
    // The three records are read before the engine is called, so if reading one of them throws,
    // the vehicle has not been moved with half of the data.
    const Kx::math::LatLonHeight fix = VelmaraJNI::GetLatLonHeight(env, position);
    const Kx::math::LatLonHeight ahead = VelmaraJNI::GetLatLonHeight(env, routePointAhead);
    const Kx::math::LatLonHeight behind = VelmaraJNI::GetLatLonHeight(env, routePointBehind);
    // Both forms carry the heading in single precision.
    const double course = static_cast<float>(heading);
    // `course` has been narrowed to float and widened again, so it can differ slightly from the
    // Java double: 90.1 arrives as about 90.0999985, while 90.5 is exact in both and stays as it
    // is.
    engine.SetVehiclePosition(fix, course, static_cast<unsigned>(accuracy), ahead, behind);
  });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetVehicleRangeRadius(
    JNIEnv* env, jobject self, jdouble firstRadius, jdouble secondRadius) {
  return VelmaraJNI::WithEngine(env, self, "SetVehicleRangeRadius", jlong(0), [&](IKxMapEngine& engine) {
    engine.SetVehicleRangeRadius(firstRadius, secondRadius);
    // The lambda has to yield a jlong because the native is declared to return one. Success and
    // fallback both give 0, so the returned number tells the Java caller nothing about the
    // outcome.
    return jlong(0);
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetGPSAccuracyAnimation(
    JNIEnv* env, jobject self, jboolean accurate, jdouble radius) {
  VelmaraJNI::WithEngine(env, self, "SetGPSAccuracyAnimation", [&](IKxMapEngine& engine) {
    // A jboolean is an unsigned byte, not a C++ bool. The comparison counts only JNI_TRUE, which
    // is 1, as true.
    engine.SetGPSAccuracyAnimation(accurate == JNI_TRUE, radius);
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetRoutePositionAheadOfVehicle(
    JNIEnv* env, jobject self, jstring route, jint segment, jint edge, jint point) {
  VelmaraJNI::WithEngine(env, self, "SetRoutePositionAheadOfVehicle", [&](IKxMapEngine& engine) {
    // Segment, edge and point share one type, so the compiler would not notice if two were
    // swapped. Their order here has to stay the same as in the engine's parameter list.
    engine.SetRoutePositionAheadOfVehicle(JNU_GetStringFromObject(env, route), static_cast<unsigned>(segment),
                                          static_cast<unsigned>(edge), static_cast<unsigned>(point));
  });
}

// ---- Routes ----

extern "C" JNIEXPORT jobject JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetDefaultArrowParams(
    JNIEnv* env, jobject self, jlong view, jstring style) {
  // Uses JniFrame directly and finds the engine itself, where the other natives here leave that to
  // WithEngine. A null jobject is the fallback result.
  return JniFrame(env, self, "GetDefaultArrowParams", jobject(nullptr), [&] {
    // The engine is looked up through the handle kept in the Java object's engineId field. The
    // result stays in a local for the whole lambda because the lines below dereference it.
    const auto engine =
        JniHandleMap::Global().Lookup<IKxMapEngine>(JNU_GetLongFromObjectField(env, self, "engineId"));
    // A handle that finds no engine must end the call here, before *engine is used. The log entry
    // is written first, and the exception then carries the native's name out to JniFrame.
    if (!engine) {
      KX_LOG(JniLogTopic(), Kx::Foundation::LogLevel_Info) << "Invalid engine pointer in GetDefaultArrowParams()";
      throw std::runtime_error("GetDefaultArrowParams: no engine");
    }
    // Converted after the engine check, so a missing engine is reported whatever the style
    // argument holds.
    const std::string styleName = JNU_GetStringFromObject(env, style);
    // Unlike the other natives that take a view, this one passes the handle on as the raw jlong
    // and leaves its interpretation to RequireArrowParams. The native's name goes along as an
    // argument too.
    return ArrowParamsToJava(env, VelmaraJNI::RequireArrowParams(*engine, view, styleName, "GetDefaultArrowParams"));
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_ReloadRoute(JNIEnv* env, jobject self,
                                                                                         jlong view,
                                                                                         jstring route) {
  // The plain 0 makes Result an int, which the `return 0` in the lambda matches. The native is
  // void, so the number is dropped; it exists only because WithRoute needs a value to return.
  WithRoute(env, self, "ReloadRoute", 0, route, [&](IKxMapEngine& engine, const std::string& name) {
    engine.ReloadRoute(EngineId<View>(view), name);
    return 0;
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_EnableRoute(JNIEnv* env,
                                                                                             jobject self,
                                                                                             jlong view,
                                                                                             jstring route) {
  // JNI_FALSE can mean two things to Java: the engine answered false, or the fallback was used.
  return WithRoute(env, self, "EnableRoute", jboolean(JNI_FALSE), route,
                   [&](IKxMapEngine& engine, const std::string& name) {
    return ToJava(engine.EnableRoute(EngineId<View>(view), name));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_DisableRoute(JNIEnv* env,
                                                                                              jobject self,
                                                                                              jlong view,
                                                                                              jstring route) {
  return WithRoute(env, self, "DisableRoute", jboolean(JNI_FALSE), route,
                   [&](IKxMapEngine& engine, const std::string& name) {
    return ToJava(engine.DisableRoute(EngineId<View>(view), name));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_EnableAllRoutes(JNIEnv* env,
                                                                                                 jobject self,
                                                                                                 jlong view) {
  // There is no route name to convert, so WithRoute is not needed and the view handle is the only
  // argument passed on.
  return VelmaraJNI::WithEngine(env, self, "EnableAllRoutes", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.EnableAllRoutes(EngineId<View>(view)));
  });
}

// The VM binds a native by its exported name, so the spelling DiableAllRoutes has to match the
// Java declaration letter for letter and cannot be changed on one side only. The engine method it
// reaches is spelled DisableAllRoutes.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_DiableAllRoutes(JNIEnv* env,
                                                                                                 jobject self,
                                                                                                 jlong view) {
  return VelmaraJNI::WithEngine(env, self, "DiableAllRoutes", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.DisableAllRoutes(EngineId<View>(view)));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_HighlightRoute(
    JNIEnv* env, jobject self, jlong view, jstring route, jint method) {
  return WithRoute(env, self, "HighlightRoute", jboolean(JNI_FALSE), route,
                   [&](IKxMapEngine& engine, const std::string& name) {
    // `method` is converted by number, so the Java constants must equal the values of
    // eHighlightMethod.
    return ToJava(
        engine.HighlightRoute(EngineId<View>(view), name, static_cast<IKxMapEngine::eHighlightMethod>(method)));
  });
}

// Takes no route name, unlike HighlightRoute: the caller names only the view.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_UnhighlightRoute(JNIEnv* env,
                                                                                                  jobject self,
                                                                                                  jlong view) {
  return VelmaraJNI::WithEngine(env, self, "UnhighlightRoute", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.UnhighlightRoute(EngineId<View>(view)));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_ReorderRoutes(
    JNIEnv* env, jobject self, jlong view, jobjectArray routes) {
  return VelmaraJNI::WithEngine(env, self, "ReorderRoutes", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // The names are converted in full before the engine is called, so an exception while reading
    // the array leaves the route order untouched.
    const std::list<std::string> names = NamesFromJava(env, routes);
    return ToJava(engine.ReorderRoutes(EngineId<View>(view), names));
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_PanAlongRoute(JNIEnv* env,
                                                                                           jobject self,
                                                                                           jlong view,
                                                                                           jstring route) {
  WithRoute(env, self, "PanAlongRoute", 0, route, [&](IKxMapEngine& engine, const std::string& name) {
    engine.PanAlongRoute(EngineId<View>(view), name);
    return 0;
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_ShowRegionForRoutes(
    JNIEnv* env, jobject self, jlong view, jobjectArray routes, jint x, jint y, jint width, jint height) {
  return VelmaraJNI::WithEngine(env, self, "ShowRegionForRoutes", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    const std::list<std::string> names = NamesFromJava(env, routes);
    // The rectangle goes over as x, y, width, height. The engine call takes the numbers as
    // unsigned, and the casts leave values of zero and up unchanged.
    return ToJava(engine.ShowRegionForRoutes(EngineId<View>(view), names, static_cast<unsigned>(x),
                                             static_cast<unsigned>(y), static_cast<unsigned>(width),
                                             static_cast<unsigned>(height)));
  });
}

// ---- Turn arrows ----

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_EnableTurnArrow__JI(
    JNIEnv* env, jobject self, jlong view, jint index) {
  return VelmaraJNI::WithEngine(env, self, "EnableTurnArrow", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // `index` is passed as the signed jint it came in as, without the unsigned cast used for the
    // route indices of SetRoutePositionAheadOfVehicle.
    return ToJava(engine.EnableTurnArrow(EngineId<View>(view), index));
  });
}

// The suffix spells out long, String, int: in JNI names "_" stands for the slash in a class path
// and "_2" for the semicolon that ends the class name. It separates this form from __JI, which has
// no route name.
extern "C" JNIEXPORT jboolean JNICALL
Java_com_koramex_app_android_jni_VelmaraJNI_EnableTurnArrow__JLjava_lang_String_2I(JNIEnv* env, jobject self,
                                                                                    jlong view, jstring route,
                                                                                    jint index) {
  return WithRoute(env, self, "EnableTurnArrow", jboolean(JNI_FALSE), route,
                   [&](IKxMapEngine& engine, const std::string& name) {
    // The extra name argument selects the engine overload that works on a named route; the __JI
    // form calls the one without it.
    return ToJava(engine.EnableTurnArrow(EngineId<View>(view), name, index));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_DisableTurnArrow__JI(
    JNIEnv* env, jobject self, jlong view, jint index) {
  return VelmaraJNI::WithEngine(env, self, "DisableTurnArrow", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.DisableTurnArrow(EngineId<View>(view), index));
  });
}

extern "C" JNIEXPORT jboolean JNICALL
Java_com_koramex_app_android_jni_VelmaraJNI_DisableTurnArrow__JLjava_lang_String_2I(JNIEnv* env, jobject self,
                                                                                     jlong view, jstring route,
                                                                                     jint index) {
  return WithRoute(env, self, "DisableTurnArrow", jboolean(JNI_FALSE), route,
                   [&](IKxMapEngine& engine, const std::string& name) {
    // `name` refers to the temporary made in WithRoute and is valid for the length of this call.
    return ToJava(engine.DisableTurnArrow(EngineId<View>(view), name, index));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_DisableAllTurnArrows(JNIEnv* env,
                                                                                                      jobject self,
                                                                                                      jlong view) {
  // Needs neither a route name nor an index; the view alone sets the scope of the request.
  return VelmaraJNI::WithEngine(env, self, "DisableAllTurnArrows", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.DisableAllTurnArrows(EngineId<View>(view)));
  });
}
