// Test-only natives of com.koramex.app.android.jni.AnnotationProbe: picking
// records of pickables that no loopback tile can produce on demand, the
// record conversions both ways, and the bloom state of a screen annotation.
#include <jni.h>

#include <string>
#include <vector>

#include <stdexcept>

#include "RenderEngine/Camera/KxMapPickableTrafficIncident.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapBillboardParams.h"
#include "RenderEngine/Engine/KxMapAnnotationScreen.h"
#include "RenderEngine/Engine/KxMapAnnotationUtils.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "com_koramex_app_android_jni_AnnotationProbe.h"
#include "main/jni/JniAnnotationRecord.h"
#include "main/jni/JniException.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniLocalRef.h"
#include "main/jni/JniPickableRecords.h"
#include "main/jni/JniUtil.h"
#include "main/jni/VelmaraJNI.h"

extern "C" JNIEXPORT jobject JNICALL Java_com_koramex_app_android_jni_AnnotationProbe_trafficPickable(
    JNIEnv* env, jclass type, jint severity, jboolean laneClosed, jbyteArray incidentType, jbyteArray message,
    jlong id) {
  return JniFrame(env, type, "trafficPickable", jobject(nullptr), [&] {
    const std::vector<char> typeBytes = JNU_GetBytesFromArray(env, incidentType);
    const std::vector<char> messageBytes = JNU_GetBytesFromArray(env, message);
    const KxMapPickableTrafficIncident incident(severity, laneClosed != JNI_FALSE,
                                                std::string(typeBytes.begin(), typeBytes.end()), eKxMapLayer(3), "First St",
                                                "Second St", std::string(messageBytes.begin(), messageBytes.end()),
                                                static_cast<int>(id));
    return JniPickableRecords(env).NewPickable(&incident);
  });
}

extern "C" JNIEXPORT jobject JNICALL Java_com_koramex_app_android_jni_AnnotationProbe_roundTrip(JNIEnv* env,
                                                                                              jclass type,
                                                                                              jobject engine,
                                                                                              jlong view,
                                                                                              jobject record) {
  return JniFrame(env, type, "roundTrip", jobject(nullptr), [&] {
    const auto map = VelmaraJNI::RequireEngine(env, engine);
    const auto* id = VelmaraJNI::EngineId<IKxMapEngine::View>(view);
    JniLocalRef<jclass> billboard(env, env->FindClass(JniAnnotationRecord::kBillboardClass));
    if (!billboard) throw jni_exception();
    if (env->IsInstanceOf(record, billboard.Get())) {
      const KxMapBillboardParams params = JniAnnotationRecord::BillboardParamsOf(env, record, *map, id, "roundTrip");
      return JniAnnotationRecord::NewBillboardRecord(env, params, JNU_GetStringFromObjectField(env, record, "styleKey"));
    }
    const KxMapAnnotationParams params = JniAnnotationRecord::AnnotationParamsOf(env, record, *map, id, "roundTrip");
    return JniAnnotationRecord::NewAnnotationRecord(env, params, JNU_GetStringFromObjectField(env, record, "styleKey"));
  });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_koramex_app_android_jni_AnnotationProbe_bloom(JNIEnv* env,
                                                                                          jclass type,
                                                                                          jobject engine,
                                                                                          jlong annotation) {
  return JniFrame(env, type, "bloom", jstring(nullptr), [&] {
    const auto map = std::dynamic_pointer_cast<KxMapEngine>(VelmaraJNI::RequireEngine(env, engine));
    if (!map) throw std::runtime_error("not the map engine");
    const auto screen =
        map->AnnotationUtils()->IdToAnnotationScreen(VelmaraJNI::EngineId<IKxMapEngine::Annotation>(annotation));
    if (!screen) throw std::runtime_error("no screen annotation");
    const KxMapAnnotationScreen::BloomData bloom = screen->GetBloomData();
    return env->NewStringUTF((std::to_string(bloom.index) + "/" + std::to_string(bloom.count)).c_str());
  });
}
