#pragma once
// What the engine natives share: the render interface of each GL context, the
// file-name translator of every engine's data sources, the engine behind a
// Java object, and the checks and conversions of their arguments.
#include <jni.h>

#include <functional>
#include <memory>
#include <string>

#include "main/jni/JniEngineIds.h"
#include "main/jni/JniFrame.h"

class IKxMapEngine;
class KxMapAnnotationParams;
class KxMapArrowParams;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
namespace math {
class LatLonHeight;
}
}  // namespace Kx

namespace VelmaraJNI {

// The render interface of the GL context current on the calling thread:
// made by `make` for the first engine of that context, then kept for every
// later engine of it (never destroyed at exit), and let go once the context
// is found gone. Without a current context, `make` alone answers. A context
// EGL does not know cannot be told from another: it is served only while no
// other device exists, else refused with a standard exception.
std::shared_ptr<Kx::Graphics::RenderInterface> GetOrCreateRenderInterface(
    const std::function<std::shared_ptr<Kx::Graphics::RenderInterface>()>& make);
// The current context's, empty before its first engine.
std::shared_ptr<Kx::Graphics::RenderInterface> GetRenderInterface();

// The data sources' file-name translator: the resource folder (as set last,
// copied under its guard), "/" and the name. A name that could leave the
// folder (a ".." component under either slash, a NUL, a URL) translates to
// "", so its load fails as a missing file.
const std::string FileNameTranslatorFunc(const std::string& name);
// The default resource folder followed by the name; nothing uses it.
std::string Translate(const std::string& name);

// CreateMapEngine's work inside its frame: registers the engine and its
// client support and returns a new object of `type` made with "(JJ)V".
// A resource folder that does not exist or holds no shader sources makes
// nothing: null, one error line naming it, and the old folder kept.
// When that object cannot be made, both handles are removed again before
// the failure goes on.
jobject CreateMapEngine(JNIEnv* env, jclass type, jlong engineConfHandle, jstring resourcePath);

// The engine the object's `engineId` names; fails the native (jni_exception,
// which Java gets as VelmaraException) when there is none.
std::shared_ptr<IKxMapEngine> RequireEngine(JNIEnv* env, jobject self);

// The usual engine native: in its frame, `call` gets the object's engine
//   return VelmaraJNI::WithEngine(env, self, "GetBaseTileSize", jint(0),
//                                 [&](IKxMapEngine& engine) { return jint(engine.GetBaseTileSize()); });
template <typename Result, typename Call>
Result WithEngine(JNIEnv* env, jobject self, const char* name, Result failure, Call&& call) {
  return JniFrame(env, self, name, failure, [&]() -> Result {
    JNU_VerifyThread();
    return call(*RequireEngine(env, self));
  });
}
template <typename Call>
void WithEngine(JNIEnv* env, jobject self, const char* name, Call&& call) {
  JniFrame(env, self, name, [&] {
    JNU_VerifyThread();
    call(*RequireEngine(env, self));
  });
}

inline jboolean ToJava(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

// A size from Java: a negative one fails the native with a VelmaraException
// naming it.
unsigned int RequireSize(jint value, const char* native, const char* what);
// Dots per inch given as a quotient must be a positive finite number.
void RequireDotsPerInch(float numerator, float denominator, const char* native);

// An Object[] whose element 0 a native writes: a null or empty one fails
// the native with a VelmaraException naming it, before anything is read.
// (Primitive out arrays: JniArrayElements::Out.)
void RequireOutElement(JNIEnv* env, jobjectArray out, const char* native);

// The view's arrow style (the lowest view's for an unknown view). With no
// view at all there is none: a standard exception naming the native.
KxMapArrowParams RequireArrowParams(const IKxMapEngine& engine, jlong view, const std::string& style,
                                    const char* native);

// A place on no map (a coordinate that is not finite, a latitude beyond a
// pole) fails the native with an IllegalArgumentException naming it and the
// value, before the engine is called.
void RequirePlace(const char* native, double latitude, double longitude, double height);
void RequirePlace(const char* native, const KxMapAnnotationParams& params);
void RequireGlobalPlace(const char* native, double x, double y, double z);

// A file name the host gives for the resource folder `folder` ("textures/",
// "models/"): one that could leave the folder (a ".." component, a NUL, a
// URL) fails the native with a VelmaraException naming it.
void RequireSafeResourceName(const std::string& name, const char* folder, const char* native);

// The position record VelmaraJNI.LatLonHeight (any object with its double
// fields), read and written in the order degreeLatitude, degreeLongitude,
// meterHeight.
Kx::math::LatLonHeight GetLatLonHeight(JNIEnv* env, jobject record);
void SetLatLonHeight(JNIEnv* env, jobject record, const Kx::math::LatLonHeight& position);

}  // namespace VelmaraJNI
