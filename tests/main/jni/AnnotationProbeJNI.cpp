// Test-only natives of com.koramex.app.android.jni.AnnotationProbe: picking
// records of pickables that no loopback tile can produce on demand, the
// record conversions both ways, and the bloom state of a screen annotation.
#include <jni.h>

#include <string>
#include <vector>


#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "RenderEngine/Camera/KxMapPickableTrafficIncident.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapBillboardParams.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Model/Model.h"
#include "RenderEngine/Model/ModelFromJson.h"
#include "main/jni/JniHandleMap.h"
#include "com_koramex_app_android_jni_AnnotationProbe.h"
#include "main/jni/JniAnnotationRecord.h"
#include "main/jni/JniException.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniLocalRef.h"
#include "main/jni/JniPickableRecords.h"
#include "main/jni/JniUtil.h"
#include "main/jni/VelmaraJNI.h"

namespace {

// The shape models the probe made, by handle, kept for the process.
struct ShapeModels {
  // Held for every lookup and insertion in the map, since natives may be called from different
  // Java threads.
  std::mutex mutex;
  // The shared pointer keeps a model readable by shapeAlpha whatever the engine does with its own
  // reference. Entries are added but not removed.
  std::map<jlong, std::shared_ptr<Kx::openGLMap::Model>> models;
};

ShapeModels& TheShapeModels() {
  // Initialised once even under concurrent first calls, and not deleted, so no static destructor
  // can pull it away from a thread still running at exit.
  static ShapeModels* const models = new ShapeModels;
  return *models;
}

}  // namespace

// Builds a native traffic incident from the arguments and turns it into a Java record. Layer and
// street names are fixed; the other fields come from the test.
extern "C" JNIEXPORT jobject JNICALL Java_com_koramex_app_android_jni_AnnotationProbe_trafficPickable(
    JNIEnv* env, jclass type, jint severity, jboolean laneClosed, jbyteArray incidentType, jbyteArray message,
    jlong id) {
  return JniFrame(env, type, "trafficPickable", jobject(nullptr), [&] {
    // The texts arrive as raw bytes, so a test can pass sequences that a Java string could not
    // carry unchanged. Building the strings from iterator pairs also keeps zero bytes.
    const std::vector<char> typeBytes = JNU_GetBytesFromArray(env, incidentType);
    const std::vector<char> messageBytes = JNU_GetBytesFromArray(env, message);
    // The id is narrowed from 64 to 32 bits, so tests should pass ids that fit an int.
    const KxMapPickableTrafficIncident incident(severity, laneClosed != JNI_FALSE,
                                                std::string(typeBytes.begin(), typeBytes.end()), eKxMapLayer(3), "First St",
                                                "Second St", std::string(messageBytes.begin(), messageBytes.end()),
                                                static_cast<int>(id));
    // The incident is a local whose address is passed, so the record has to be complete before the
    // lambda returns.
    return JniPickableRecords(env).NewPickable(&incident);
  });
}

// Reads a Java record into native parameters and builds a fresh record from them, so comparing the
// two shows what the conversions lose or alter.
extern "C" JNIEXPORT jobject JNICALL Java_com_koramex_app_android_jni_AnnotationProbe_roundTrip(JNIEnv* env,
                                                                                              jclass type,
                                                                                              jobject engine,
                                                                                              jlong view,
                                                                                              jobject record) {
  return JniFrame(env, type, "roundTrip", jobject(nullptr), [&] {
    const auto map = VelmaraJNI::RequireEngine(env, engine);
    const auto* id = VelmaraJNI::EngineId<IKxMapEngine::View>(view);
    // A failed FindClass returns null with a Java exception pending, so the code leaves before
    // making another JNI call.
    JniLocalRef<jclass> billboard(env, env->FindClass(JniAnnotationRecord::kBillboardClass));
    if (!billboard) throw jni_exception();
    // The two record kinds have separate parameter types, so the class decides the path, and
    // whatever is not a billboard is read as an annotation. JNI counts null as an instance of
    // every class, so a null record takes the billboard branch.
    if (env->IsInstanceOf(record, billboard.Get())) {
      const KxMapBillboardParams params = JniAnnotationRecord::BillboardParamsOf(env, record, *map, id, "roundTrip");
      // The style key is passed beside the parameters and read again from the source record, so
      // this trip does not show whether the parameters keep it.
      return JniAnnotationRecord::NewBillboardRecord(env, params, JNU_GetStringFromObjectField(env, record, "styleKey"));
    }
    const KxMapAnnotationParams params = JniAnnotationRecord::AnnotationParamsOf(env, record, *map, id, "roundTrip");
    return JniAnnotationRecord::NewAnnotationRecord(env, params, JNU_GetStringFromObjectField(env, record, "styleKey"));
  });
}

// Reports the bloom state as index/count: index 1 of count 3 gives "1/3".
extern "C" JNIEXPORT jstring JNICALL Java_com_koramex_app_android_jni_AnnotationProbe_bloom(JNIEnv* env,
                                                                                          jclass type,
                                                                                          jobject engine,
                                                                                          jlong annotation) {
  return JniFrame(env, type, "bloom", jstring(nullptr), [&] {
    // AnnotationUtils() is reached through the concrete engine class, so the interface pointer is
    // cast down; the cast gives null for another implementation.
    const auto map = std::dynamic_pointer_cast<KxMapEngine>(VelmaraJNI::RequireEngine(env, engine));
    if (!map) throw std::runtime_error("not the map engine");
    const auto screen =
        map->AnnotationUtils()->IdToAnnotationScreen(VelmaraJNI::EngineId<IKxMapEngine::Annotation>(annotation));
    // The lookup can come back empty, and GetBloomData() needs an object, so this check must stand
    // before it.
    if (!screen) throw std::runtime_error("no screen annotation");
    const KxMapAnnotationScreen::BloomData bloom = screen->GetBloomData();
    return env->NewStringUTF((std::to_string(bloom.index) + "/" + std::to_string(bloom.count)).c_str());
  });
}

// Parses a model from JSON, adds it to the engine and returns the handle that shapeAlpha later
// takes.
extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_AnnotationProbe_addShapeModel(JNIEnv* env,
                                                                                                jclass type,
                                                                                                jobject engine,
                                                                                                jstring json) {
  return JniFrame(env, type, "addShapeModel", jlong(0), [&] {
    const std::shared_ptr<Kx::openGLMap::Model> model =
        Kx::openGLMap::modelFromJsonText(JNU_GetStringFromObject(env, json));
    // Checked before the engine is touched, so text that yields no model leaves no handle and no
    // table entry.
    if (!model) throw std::runtime_error("no shape model");
    const jlong handle = JniHandleMap::Global().Add(VelmaraJNI::RequireEngine(env, engine)->AddModel(model));
    // Taken only after the engine call, so the table's lock is not held while engine code runs. If
    // that call throws, nothing is recorded.
    std::lock_guard<std::mutex> lock(TheShapeModels().mutex);
    TheShapeModels().models[handle] = model;
    return handle;
  });
}

// Gives the alpha of the first shape only. The fallback is -1 because 0 is itself a possible
// alpha.
extern "C" JNIEXPORT jint JNICALL Java_com_koramex_app_android_jni_AnnotationProbe_shapeAlpha(JNIEnv* env, jclass type,
                                                                                            jlong handle) {
  return JniFrame(env, type, "shapeAlpha", jint(-1), [&] {
    // Held to the end of the lambda, which covers the iterator as well as the reading of the
    // model.
    std::lock_guard<std::mutex> lock(TheShapeModels().mutex);
    const auto found = TheShapeModels().models.find(handle);
    // Only handles returned by addShapeModel are in this table; other handles from the global
    // handle map are refused.
    if (found == TheShapeModels().models.end()) throw std::runtime_error("not a shape model of the probe");
    const auto shapes = found->second->GetProjectedShapes();
    // front() on an empty container is undefined, so a model without projected shapes has to stop
    // here.
    if (shapes.empty()) throw std::runtime_error("no shapes");
    return jint(shapes.front().attributes.GetColor().a);
  });
}
