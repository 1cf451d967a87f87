// The library's load entry, the engine natives' process-wide state, and the
// engine lifecycle natives of com.koramex.app.android.jni.VelmaraJNI.
#include "main/jni/VelmaraJNI.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "GenericProxy/Fonts/KxFreeTypeGlyphProxy.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/Raster/KxRasterServiceSettings.h"
#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/KxMapHostServices.h"
#include "RenderEngine/Overlays/KxMapAnnotationPlace.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"
#include "RenderInterface/GLES/GLESContext.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "com_koramex_app_android_jni_VelmaraJNI.h"
#include "foundation/Log.h"
#include "foundation/Math/LatLonHeight.h"
#include "main/jni/AndroidClientSupport.h"
#include "main/jni/JniException.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniHandleMap.h"
#include "main/jni/JniUtil.h"

KX_LOG_INIT();

namespace VelmaraJNI {

namespace {

// One device per GL context, shared by the engines made in it: a device
// records its context's objects, and a GL name means something only there.
struct RenderInterfaceSlot {
  std::mutex m_mutex;
  std::vector<std::shared_ptr<Kx::Graphics::GLESRenderInterface>> m_devices;
};

// Never destroyed: the GL driver may be gone by the time exit handlers run.
RenderInterfaceSlot& Slot() {
  static RenderInterfaceSlot* const slot = new RenderInterfaceSlot;
  return *slot;
}

const char* const kClientSupportClass = "com/koramex/app/android/jni/KxMapClientSupportJNI";

}  // namespace

std::shared_ptr<Kx::Graphics::RenderInterface> GetOrCreateRenderInterface(
    const std::function<std::shared_ptr<Kx::Graphics::RenderInterface>()>& make) {
  const std::shared_ptr<Kx::Graphics::GLESContext> current = Kx::Graphics::GLESContext::Current();
  // Without a context `make` refuses, with its error line.
  if (!current) return make();
  RenderInterfaceSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.m_mutex);
  auto& devices = slot.m_devices;
  devices.erase(std::remove_if(devices.begin(), devices.end(),
                               [](const auto& device) {
                                 const std::shared_ptr<Kx::Graphics::GLESContext> context = device->Context();
                                 return !context || context->IsLost();
                               }),
                devices.end());
  for (const auto& device : devices) {
    if (device->Context() == current) return device;
  }
  if (!current->Identified() && !devices.empty()) {
    throw std::runtime_error(
        "CreateMapEngine: the OpenGL ES context current on this thread is not an EGL context, so it cannot be told "
        "apart from the context of the engines made before; no engine made");
  }
  std::shared_ptr<Kx::Graphics::RenderInterface> made = make();
  if (auto device = std::dynamic_pointer_cast<Kx::Graphics::GLESRenderInterface>(made)) devices.push_back(device);
  return made;
}

std::shared_ptr<Kx::Graphics::RenderInterface> GetRenderInterface() {
  const std::shared_ptr<Kx::Graphics::GLESContext> current = Kx::Graphics::GLESContext::Current();
  if (!current) return nullptr;
  RenderInterfaceSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.m_mutex);
  for (const auto& device : slot.m_devices) {
    if (device->Context() == current) return device;
  }
  return nullptr;
}

const std::string FileNameTranslatorFunc(const std::string& name) {
  // Host icon names, model sources and downloaded data all arrive here.
  if (!KxMapConfigData::IsSafeResourceName(name, "file name")) return std::string();
  return AndroidClientSupport::GetResourceBasePath() + "/" + name;
}

std::string Translate(const std::string& name) { return "/sdcard/opengl_map_engine/Resources/" + name; }

jobject CreateMapEngine(JNIEnv* env, jclass type, jlong engineConfHandle, jstring resourcePath) {
  // A null path fails here and leaves the old one. So does a folder the
  // engine could draw nothing from: the path is every engine's, and the
  // host learns of its mistake at once instead of from a blank map.
  const std::string resources = JNU_GetStringFromObject(env, resourcePath);
  if (!KxMapHostServices::CheckResourceFolder(resources, "CreateMapEngine", "engine")) return nullptr;
  AndroidClientSupport::SetResourceBasePath(resources);
  const auto conf = JniHandleMap::Global().Lookup<IKxMapEngine::EngineConf>(engineConfHandle);
  // Every engine of the binding draws 256-pixel tiles: a detail, not a
  // warning.
  KX_LOG_HERE(Kx::Foundation::LogLevel_Info) << "Creating Map Engine in (JNI) with hardcoded tile size of 256!";

  // The imagery key is a setting of the raster services; it goes to the
  // raster source alone and never into a log line or an exception text.
  auto factory = std::make_shared<KxGenericProxyFactoryTSI>(8, KxRasterServiceSettings::Get().imageryAccessKey,
                                                            &FileNameTranslatorFunc);
  // The label fonts are installed below the resource folder; ./fonts and
  // the system's stay behind them.
  factory->GetFreeTypeGlyphProxy()->FontFolder(AndroidClientSupport::GetResourceBasePath() + "/fonts");
  // The device of the GL context current here, made by the first engine of
  // that context; without a context the device is refused (with its
  // error) and no engine is made.
  std::shared_ptr<Kx::Graphics::RenderInterface> renderInterface =
      GetOrCreateRenderInterface(&KxMapHostServices::CreateRenderInterface);
  if (!renderInterface) return nullptr;
  const std::shared_ptr<IKxMapEngine> engine = IKxMapEngine::CreateMapEngine(renderInterface, factory, conf);
  if (!engine) return nullptr;
  auto support = std::make_shared<AndroidClientSupport>(engine->GetBaseTileSize(), factory, engine);

  JniHandleMap& handles = JniHandleMap::Global();
  const long long engineHandle = handles.Add(engine);
  const long long supportHandle = handles.Add(support);
  try {
    return JNU_ConstructObjectByClassAndMethodSignature(env, type, "(JJ)V", static_cast<jlong>(engineHandle),
                                                        static_cast<jlong>(supportHandle));
  } catch (...) {
    // Nothing in Java names the handles: keeping them would keep the engine
    // and its threads alive for the rest of the process.
    handles.Remove<AndroidClientSupport>(supportHandle);
    handles.Remove<IKxMapEngine>(engineHandle);
    throw;
  }
}

std::shared_ptr<IKxMapEngine> RequireEngine(JNIEnv* env, jobject self) {
  return JniHandleMap::Global().Require<IKxMapEngine>(JNU_GetLongFromObjectField(env, self, "engineId"));
}

unsigned int RequireSize(jint value, const char* native, const char* what) {
  if (value < 0) {
    throw std::invalid_argument(std::string(native) + ": negative " + what + " " + std::to_string(value));
  }
  return static_cast<unsigned int>(value);
}

void RequireDotsPerInch(float numerator, float denominator, const char* native) {
  const float dpi = denominator == 0 ? 0 : numerator / denominator;
  if (!(std::isfinite(dpi) && dpi > 0)) {
    throw std::invalid_argument(std::string(native) + ": dots per inch " + std::to_string(numerator) + " / " +
                                std::to_string(denominator) + " are not a positive number");
  }
}

void RequireOutElement(JNIEnv* env, jobjectArray out, const char* native) {
  if (out == nullptr) throw jni_exception();
  if (env->GetArrayLength(out) < 1) throw std::invalid_argument(std::string(native) + ": the out array is empty");
}

KxMapArrowParams RequireArrowParams(const IKxMapEngine& engine, jlong view, const std::string& style,
                                    const char* native) {
  KxMapArrowParams params = engine.GetDefaultArrowParams(EngineId<IKxMapEngine::View>(view), style);
  // Without any view the engine answers with parameters read from no configuration.
  if (!params.Valid()) {
    throw std::runtime_error(std::string(native) + ": the engine has no view to take arrow parameters from");
  }
  return params;
}

namespace {

void RequireNoRefusal(const std::string& refusal) {
  if (!refusal.empty()) throw jni_illegal_argument(refusal);
}

}  // namespace

void RequirePlace(const char* native, double latitude, double longitude, double height) {
  RequireNoRefusal(KxMapPlaceRefusal(native, latitude, longitude, height));
}

void RequirePlace(const char* native, const KxMapAnnotationParams& params) {
  RequireNoRefusal(KxMapPlaceRefusal(native, params));
}

void RequireGlobalPlace(const char* native, double x, double y, double z) {
  RequireNoRefusal(KxMapGlobalPlaceRefusal(native, x, y, z));
}

void RequireSafeResourceName(const std::string& name, const char* folder, const char* native) {
  // Java hands a NUL over as the two bytes C0 80 (modified UTF-8).
  const bool javaNul = name.find("\xC0\x80") != std::string::npos;
  if (javaNul || !KxMapConfigData::IsSafeResourceName(folder + name, native)) {
    throw std::invalid_argument(std::string(native) + ": refused an unsafe file name for \"" + folder + "\"");
  }
}

Kx::math::LatLonHeight GetLatLonHeight(JNIEnv* env, jobject record) {
  const double latitude = JNU_GetDoubleFromObjectField(env, record, "degreeLatitude");
  const double longitude = JNU_GetDoubleFromObjectField(env, record, "degreeLongitude");
  const double height = JNU_GetDoubleFromObjectField(env, record, "meterHeight");
  return Kx::math::LatLonHeight(latitude, longitude, height);
}

void SetLatLonHeight(JNIEnv* env, jobject record, const Kx::math::LatLonHeight& position) {
  JNU_SetDoubleFromObjectField(env, record, "degreeLatitude", position.Latitude());
  JNU_SetDoubleFromObjectField(env, record, "degreeLongitude", position.Longitude());
  JNU_SetDoubleFromObjectField(env, record, "meterHeight", position.HeightMeters());
}

}  // namespace VelmaraJNI

// Binds nothing and caches nothing: natives are found by their exported
// names, and every call looks its classes and ids up anew.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
  SCOPE_LOG("OnLoad");
  return JNI_VERSION_1_4;
}

extern "C" JNIEXPORT jobject JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_CreateMapEngine(
    JNIEnv* env, jclass type, jlong engineConfHandle, jstring resourcePath) {
  JNU_SetCompareThread();
  return JniFrame(env, type, "CreateMapEngine", jobject(nullptr),
                  [&] { return VelmaraJNI::CreateMapEngine(env, type, engineConfHandle, resourcePath); });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_DestroyMapEngine(JNIEnv* env,
                                                                                               jclass type,
                                                                                               jobject engine) {
  JniFrame(env, type, "DestroyMapEngine", [&] {
    JniHandleMap& handles = JniHandleMap::Global();
    std::shared_ptr<AndroidClientSupport> support =
        handles.Remove<AndroidClientSupport>(JNU_GetLongFromObjectField(env, engine, "supportId"));
    std::shared_ptr<IKxMapEngine> removed =
        handles.Remove<IKxMapEngine>(JNU_GetLongFromObjectField(env, engine, "engineId"));
    // The client support holds the engine too: the engine normally dies with it.
    removed.reset();
    support.reset();
  });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetClientSupport(JNIEnv* env,
                                                                                                  jobject self) {
  return JniFrame(env, self, "GetClientSupport", jobject(nullptr), [&] {
    JNU_VerifyThread();
    // The handle is not checked: natives on the new object fail once it is gone.
    const jlong support = JNU_GetLongFromObjectField(env, self, "supportId");
    return JNU_ConstructObjectByClassNameAndMethodSignature(env, VelmaraJNI::kClientSupportClass, "(J)V", support);
  });
}

extern "C" JNIEXPORT jint JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetBaseTileSize(JNIEnv* env,
                                                                                              jobject self) {
  return VelmaraJNI::WithEngine(env, self, "GetBaseTileSize", jint(0),
                                [&](IKxMapEngine& engine) { return static_cast<jint>(engine.GetBaseTileSize()); });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_Notify(JNIEnv* env, jobject self,
                                                                                     jlong view, jint event) {
  VelmaraJNI::WithEngine(env, self, "Notify", [&](IKxMapEngine& engine) {
    engine.Notify(VelmaraJNI::EngineId<IKxMapEngine::View>(view), static_cast<IKxMapEngine::eEvent>(event));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_RequestTileAnnotations(
    JNIEnv* env, jobject self, jlong view, jint layer) {
  return VelmaraJNI::WithEngine(env, self, "RequestTileAnnotations", jboolean(JNI_FALSE),
                                [&](IKxMapEngine& engine) {
    const bool queued = engine.RequestTileAnnotations(VelmaraJNI::EngineId<IKxMapEngine::View>(view),
                                                      static_cast<eKxMapLayer>(layer));
    return jboolean(queued ? JNI_TRUE : JNI_FALSE);
  });
}
