// Test-only natives of com.koramex.app.android.jni.EngineProbe: a GL context
// for the calling Java thread, and the engine natives' state read back.
#include <jni.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderInterface/RenderInterface.h"
#include "com_koramex_app_android_jni_EngineProbe.h"
#include "headless/HeadlessGlContext.h"
#include "headless/HeadlessRenderTarget.h"
#include "main/jni/AndroidClientSupport.h"
#include "main/jni/JniException.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniHandleMap.h"
#include "main/jni/JniLocalRef.h"
#include "main/jni/JniUtil.h"
#include "main/jni/KxNetworkClient.h"
#include "main/jni/VelmaraJNI.h"
#include "support/GlObjectCount.h"
#include "support/RecordingRouteData.h"

namespace {

// The context and its 64 x 64 target, kept for the rest of the process (no
// exit handler touches the driver).
struct Gl {
  // Members are destroyed in reverse order, so the target goes before the context its GL objects
  // belong to. Keep the context first.
  std::unique_ptr<Kx::Headless::HeadlessGlContext> context;
  std::unique_ptr<Kx::Headless::HeadlessRenderTarget> target;
};

// Empty until startGl fills it. The object is allocated once and never deleted, so no static
// destructor runs GL calls at exit.
Gl& TheGl() {
  static Gl* const gl = new Gl;
  return *gl;
}

// The contexts of makeGl by handle; a context is used on one thread at a
// time, the table from any.
struct Contexts {
  // Guards both the table and the counter, so taking a number and storing under it are one step.
  std::mutex mutex;
  std::map<jlong, std::unique_ptr<Gl>> made;
  // Counts up and is never reused. Starting at 1 keeps 0 free as makeGl's failure value.
  jlong next = 1;
};

// Never deleted either, so contexts a test forgot to drop are not torn down at exit.
Contexts& TheContexts() {
  static Contexts* const contexts = new Contexts;
  return *contexts;
}

// Reads the Java object's supportId field and resolves it through the global handle map. Require
// throws when the number names no live object of this type. The returned shared pointer keeps the
// object alive for the caller, even if its handle is removed meanwhile.
std::shared_ptr<AndroidClientSupport> SupportOf(JNIEnv* env, jobject engine) {
  return JniHandleMap::Global().Require<AndroidClientSupport>(JNU_GetLongFromObjectField(env, engine, "supportId"));
}

}  // namespace

// Builds the shared context and target once per process. Both are held in locals until they pass
// their checks, so a failure leaves the shared Gl empty and a later call can try again.
extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_EngineProbe_startGl(JNIEnv* env, jclass type) {
  JniFrame(env, type, "startGl", [&] {
    Gl& gl = TheGl();
    // A repeated call keeps the first context. Replacing it would destroy the objects already made
    // in it.
    if (gl.context) return;
    auto context = std::make_unique<Kx::Headless::HeadlessGlContext>();
    if (!context->IsValid()) throw std::runtime_error("no GL context: " + context->GetErrorText());
    // The target is made after the context because creating GL objects needs one.
    auto target = std::make_unique<Kx::Headless::HeadlessRenderTarget>(64, 64);
    if (!target->IsComplete()) throw std::runtime_error("no 64 x 64 GL target");
    gl.context = std::move(context);
    gl.target = std::move(target);
  });
}

// Needs an earlier successful startGl, and throws otherwise instead of going through a null
// target.
extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_EngineProbe_bindGlTarget(JNIEnv* env,
                                                                                           jclass type) {
  JniFrame(env, type, "bindGlTarget", [&] {
    if (!TheGl().target) throw std::runtime_error("no GL target");
    TheGl().target->Bind();
  });
}

// Makes a separate context with a square target, size by size, and returns its handle. A failed
// check destroys the half-built Gl on the way out and uses up no handle: after one success, one
// failure and one more success the handles are 1 and 2.
extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_EngineProbe_makeGl(JNIEnv* env, jclass type,
                                                                                     jint size) {
  return JniFrame(env, type, "makeGl", jlong(0), [&] {
    auto gl = std::make_unique<Gl>();
    gl->context = std::make_unique<Kx::Headless::HeadlessGlContext>();
    if (!gl->context->IsValid()) throw std::runtime_error("no GL context: " + gl->context->GetErrorText());
    gl->target = std::make_unique<Kx::Headless::HeadlessRenderTarget>(size, size);
    if (!gl->target->IsComplete()) throw std::runtime_error("no GL target");
    Contexts& contexts = TheContexts();
    // Locked only now, with the context complete, so slow driver work does not hold up other
    // threads using the table.
    std::lock_guard<std::mutex> lock(contexts.mutex);
    const jlong handle = contexts.next++;
    contexts.made[handle] = std::move(gl);
    return handle;
  });
}

// Takes the entry out of the table first and destroys it afterwards. An unknown handle, or one
// dropped before, ends in an exception and leaves the table as it was.
extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_EngineProbe_dropGl(JNIEnv* env, jclass type,
                                                                                    jlong handle) {
  JniFrame(env, type, "dropGl", [&] {
    // Declared outside the block so that the context outlives the lock and is torn down with the
    // mutex free.
    std::unique_ptr<Gl> gl;
    {
      Contexts& contexts = TheContexts();
      std::lock_guard<std::mutex> lock(contexts.mutex);
      const auto found = contexts.made.find(handle);
      if (found == contexts.made.end()) throw std::runtime_error("no such GL context");
      gl = std::move(found->second);
      contexts.made.erase(found);
    }
    // The target's GL objects must go while their context still exists, hence this order.
    gl->target.reset();
    gl->context.reset();
  });
}

// The caller reads the counts by position: textures, buffers, programs, shaders, frame buffers,
// render buffers. A new count has to change the length 6 here in both places and the Java reader
// too.
extern "C" JNIEXPORT jintArray JNICALL Java_com_koramex_app_android_jni_EngineProbe_liveGlObjects(JNIEnv* env,
                                                                                               jclass type) {
  return JniFrame(env, type, "liveGlObjects", jintArray(nullptr), [&] {
    const Kx::Test::GlObjectCount count = Kx::Test::CountGlObjects();
    const jint values[] = {jint(count.textures),     jint(count.buffers),      jint(count.programs),
                           jint(count.shaders),      jint(count.frameBuffers), jint(count.renderBuffers)};
    jintArray array = env->NewIntArray(6);
    // NewIntArray returns null with an OutOfMemoryError pending. Leaving here keeps
    // SetIntArrayRegion from being called on a null array.
    if (!array) throw jni_exception();
    env->SetIntArrayRegion(array, 0, 6, values);
    return array;
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_EngineProbe_releaseUnused(JNIEnv* env,
                                                                                           jclass type) {
  JniFrame(env, type, "releaseUnused", [&] {
    // Does nothing while there is no render interface.
    if (const auto device = VelmaraJNI::GetRenderInterface()) device->ReleaseUnused();
  });
}

// Returns the object's address as a plain number, 0 when there is none. It serves to compare
// identity between calls; it keeps nothing alive and must not be turned back into a pointer.
extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_EngineProbe_renderInterfaceId(JNIEnv* env,
                                                                                                jclass type) {
  return JniFrame(env, type, "renderInterfaceId", jlong(0), [&] {
    return static_cast<jlong>(reinterpret_cast<intptr_t>(VelmaraJNI::GetRenderInterface().get()));
  });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_koramex_app_android_jni_EngineProbe_translate(JNIEnv* env, jclass type,
                                                                                          jstring name) {
  return JniFrame(env, type, "translate", jstring(nullptr), [&] {
    return JNU_NewStringFromUtf8(env, VelmaraJNI::FileNameTranslatorFunc(JNU_GetStringFromObject(env, name)));
  });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_koramex_app_android_jni_EngineProbe_sourceResources(JNIEnv* env,
                                                                                                jclass type) {
  // The path is joined from two literals at compile time, so the macro must expand to a string
  // literal. It names a directory of the source tree, not of an installed app.
  return JniFrame(env, type, "sourceResources", jstring(nullptr),
                  [&] { return JNU_NewStringFromUtf8(env, VELMARA_SOURCE_DIR "/resources"); });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_koramex_app_android_jni_EngineProbe_createMapEngineAs(
    JNIEnv* env, jclass type, jclass engineType, jlong conf, jstring path) {
  // Calls the product native as an ordinary C++ function, handing it engineType where Java would
  // have passed the declaring class. The class of the engine object is thus the test's choice.
  return JniFrame(env, type, "createMapEngineAs", jobject(nullptr),
                  [&] { return VelmaraJNI::CreateMapEngine(env, engineType, conf, path); });
}

// GetBool reports success by its return value and the setting through its last argument. A refusal
// becomes an exception, so a false result here means the setting itself is false. The parameter
// number is cast without a range check, which lets a test ask for one that does not exist.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_EngineProbe_getBool(JNIEnv* env, jclass type,
                                                                                         jobject engine, jlong view,
                                                                                         jint parameter) {
  return JniFrame(env, type, "getBool", jboolean(JNI_FALSE), [&] {
    bool value = false;
    if (!VelmaraJNI::RequireEngine(env, engine)->GetBool(VelmaraJNI::EngineId<IKxMapEngine::View>(view),
                                                          static_cast<IKxMapEngine::eParameterBool>(parameter),
                                                          value)) {
      throw std::runtime_error("no such parameter");
    }
    return value ? JNI_TRUE : JNI_FALSE;
  });
}

// Hands a recorder to the route proxy, waits for the replay and returns the recorded calls as a
// Java string array in the order they were recorded.
extern "C" JNIEXPORT jobjectArray JNICALL Java_com_koramex_app_android_jni_EngineProbe_committedRoutes(
    JNIEnv* env, jclass type, jobject engine) {
  return JniFrame(env, type, "committedRoutes", jobjectArray(nullptr), [&] {
    auto routes = std::make_shared<Kx::Test::RecordingRouteData>();
    SupportOf(env, engine)->Factory()->GetGenericRouteProxy()->RequestRoute(routes);
    // The store replays on a worker of its own.
    if (!routes->Wait()) throw std::runtime_error("the route store did not answer");
    // Owned by a wrapper, so the local reference is dropped if a later string conversion throws.
    JniLocalRef<jobjectArray> array(
        env, JNU_ConstructArrayByName(env, "java/lang/String", static_cast<unsigned>(routes->calls.size())));
    for (size_t i = 0; i < routes->calls.size(); ++i) {
      // Released at the end of each round. Otherwise a long recording would pile up local
      // references until the native returns.
      JniLocalRef<jstring> call(env, JNU_NewStringFromUtf8(env, routes->calls[i]));
      env->SetObjectArrayElement(array.Get(), static_cast<jsize>(i), call.Get());
    }
    // Gives up ownership, since the wrapper would otherwise delete the reference being returned.
    return array.Release();
  });
}

// Converts both Java records with the product's own readers and joins the fields into one line for
// comparison. Server fields h, 1, 2 and credentials a, b, c, d give "h,1,2|a,b,c,d". Separators
// inside a value are not escaped.
extern "C" JNIEXPORT jstring JNICALL Java_com_koramex_app_android_jni_EngineProbe_readNetworkRecords(
    JNIEnv* env, jclass type, jobject server, jobject credentials) {
  return JniFrame(env, type, "readNetworkRecords", jstring(nullptr), [&] {
    const auto desc = KxNetworkClient::ServerDesc::FromJava(env, server);
    const auto login = KxNetworkClient::Credentials::FromJava(env, credentials);
    const std::string text = desc.hostname + "," + desc.longPort + "," + desc.shortPort + "|" + login.min + "," +
                             login.password + "," + login.deviceCarrier + "," + login.macId;
    return JNU_NewStringFromUtf8(env, text);
  });
}
