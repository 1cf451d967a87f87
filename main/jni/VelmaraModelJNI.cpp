// The model natives of com.koramex.app.android.jni.VelmaraJNI: binary 3-D
// models and their annotations, and shape models from JSON text with their
// instances on views.
//
// A buffer's length must lie within its array, and a model file name that
// could leave the models folder is refused: both fail with VelmaraException.
#include <memory>
#include <stdexcept>
#include <string>

#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Model/Model.h"
#include "RenderEngine/Model/ModelFromJson.h"
#include "com_koramex_app_android_jni_VelmaraJNI.h"
#include "main/jni/JniArrayElements.h"
#include "main/jni/JniException.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniHandleMap.h"
#include "main/jni/JniUtil.h"
#include "main/jni/VelmaraJNI.h"

using VelmaraJNI::ToJava;
using VelmaraJNI::EngineId;
using VelmaraJNI::JavaId;
using View = IKxMapEngine::View;
using Model = IKxMapEngine::Model;
using KxModel = IKxMapEngine::KxModel;
using KxCanvasModel = IKxMapEngine::KxCanvasModel;

namespace {

// Shared by both AddModelAnnotation natives, which differ only in whether they pass a pickable.
// The callers check the place first, so x, y and z arrive here already accepted by
// RequireGlobalPlace. The result is the engine's own pointer, which the callers turn into a Java
// number with JavaId.
const IKxMapEngine::Annotation* AddModelAnnotation(IKxMapEngine& engine, jlong view, jint layer, jlong modelHandle,
                                                   jdouble x, jdouble y, jdouble z,
                                                   const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  const auto model = JniHandleMap::Global().Lookup<Model>(modelHandle);
  // A handle that names no model ends here with a null annotation and no exception; the engine is
  // not called.
  if (!model) return nullptr;
  return engine.AddModelAnnotation(EngineId<View>(view), static_cast<eKxMapLayer>(layer), model, x, y, z, pickable);
}

}  // namespace

extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_AddModel__Ljava_lang_String_2(
    JNIEnv* env, jobject self, jstring source) {
  return VelmaraJNI::WithEngine(env, self, "AddModel", jlong(0), [&](IKxMapEngine& engine) {
    const std::string name = JNU_GetStringFromObject(env, source);
    // An empty name skips the folder check and goes to the engine as it is. Any other name must
    // pass the check before the engine sees it, because the engine may open the file as soon as it
    // gets the name.
    if (!name.empty()) VelmaraJNI::RequireSafeResourceName(name, "models/", "AddModel");
    // Java holds the model only as this handle. The same number has to come back to
    // AddModelAnnotation or RemoveModel, which look it up as a Model.
    return JniHandleMap::Global().Add(engine.AddModel(name));
  });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_AddModel___3BI(JNIEnv* env,
                                                                                             jobject self,
                                                                                             jbyteArray data,
                                                                                             jint length) {
  return VelmaraJNI::WithEngine(env, self, "AddModel", jlong(0), [&](IKxMapEngine& engine) {
    // RequireSize runs before the array is opened, so a negative length fails by name instead of
    // turning into a huge unsigned value in the comparison below.
    const unsigned size = VelmaraJNI::RequireSize(length, "AddModel", "length");
    JniArrayElements<jbyteArray> bytes(env, data);
    // A length shorter than the array is allowed and passes only that prefix: length 6 with an 8
    // byte array hands over 6 bytes. Length 10 with the same array throws, since the engine would
    // otherwise read 2 bytes past the end.
    if (size > static_cast<unsigned>(bytes.Length())) {
      throw std::invalid_argument("AddModel: length " + std::to_string(size) + " exceeds the array's " +
                                  std::to_string(bytes.Length()) + " bytes");
    }
    // The pointer belongs to `bytes` and is good only until the lambda returns, so the call into
    // the engine has to happen inside this scope.
    return JniHandleMap::Global().Add(engine.AddModel(reinterpret_cast<const unsigned char*>(bytes.Data()), size));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_RemoveModel(JNIEnv* env,
                                                                                             jobject self,
                                                                                             jlong modelHandle) {
  return VelmaraJNI::WithEngine(env, self, "RemoveModel", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // The handle leaves the map before the engine is asked, so it is spent whatever the engine
    // answers. A second call with the same handle finds nothing and returns false without reaching
    // the engine.
    const auto model = JniHandleMap::Global().Remove<Model>(modelHandle);
    if (!model) return jboolean(JNI_FALSE);
    return ToJava(engine.RemoveModel(model));
  });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_AddModelAnnotation__JIJDDD(
    JNIEnv* env, jobject self, jlong view, jint layer, jlong model, jdouble x, jdouble y, jdouble z) {
  return VelmaraJNI::WithEngine(env, self, "AddModelAnnotation", jlong(0), [&](IKxMapEngine& engine) {
    // Checked before the model handle is looked up, so a bad place raises its exception even when
    // the handle is unknown too.
    VelmaraJNI::RequireGlobalPlace("AddModelAnnotation", x, y, z);
    return JavaId(AddModelAnnotation(engine, view, layer, model, x, y, z, nullptr));
  });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_AddModelAnnotation__JIJDDDJ(
    JNIEnv* env, jobject self, jlong view, jint layer, jlong model, jdouble x, jdouble y, jdouble z,
    jlong pickableId) {
  return VelmaraJNI::WithEngine(env, self, "AddModelAnnotation", jlong(0), [&](IKxMapEngine& engine) {
    VelmaraJNI::RequireGlobalPlace("AddModelAnnotation", x, y, z);
    // The id is carried over bit for bit: a negative jlong such as -1 becomes 18446744073709551615
    // in the pickable. A new Pickable is made on each call, so two annotations given the same id
    // do not share one object.
    const auto pickable = std::make_shared<const IKxMapEngine::Pickable>(static_cast<unsigned long long>(pickableId));
    return JavaId(AddModelAnnotation(engine, view, layer, model, x, y, z, pickable));
  });
}

extern "C" JNIEXPORT jlong JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_AddModelInstance(JNIEnv* env,
                                                                                               jobject self,
                                                                                               jlong view,
                                                                                               jlong shapeModel) {
  return VelmaraJNI::WithEngine(env, self, "AddModelInstance", jlong(0), [&](IKxMapEngine& engine) {
    const auto model = JniHandleMap::Global().Lookup<KxModel>(shapeModel);
    // An unknown shape model answers -1 and raises nothing, while a call that fails with an
    // exception has 0 as its failure value. Callers must not treat the two as one.
    if (!model) return jlong(-1);
    return JavaId(engine.AddModelInstance(EngineId<View>(view), model));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_RemoveModelInstance(
    JNIEnv* env, jobject self, jlong view, jlong instance) {
  return VelmaraJNI::WithEngine(env, self, "RemoveModelInstance", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.RemoveModelInstance(EngineId<View>(view), EngineId<KxCanvasModel>(instance)));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetModelAlphaValue(
    JNIEnv* env, jobject self, jlong shapeModel, jint alpha) {
  return VelmaraJNI::WithEngine(env, self, "SetModelAlphaValue", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // Require is used here where AddModelInstance uses Lookup: there is no null test after it, so
    // an unknown handle must be stopped inside Require.
    const auto model = JniHandleMap::Global().Require<KxModel>(shapeModel);
    // Only the low 8 bits of alpha count, with no clamping: 255 stays 255, 256 becomes 0, 300
    // becomes 44 and -1 becomes 255.
    return ToJava(engine.SetModelAlphaValue(model, static_cast<unsigned char>(alpha & 0xff)));
  });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_AddShapeModel(JNIEnv* env,
                                                                                              jobject self,
                                                                                              jlong view,
                                                                                              jstring json) {
  return VelmaraJNI::WithEngine(env, self, "AddShapeModel", jstring(nullptr), [&](IKxMapEngine& engine) {
    std::string reason;
    const std::shared_ptr<Kx::openGLMap::Model> shapes =
        Kx::openGLMap::modelFromJsonText(JNU_GetStringFromObject(env, json), &reason);
    // The parser's reason becomes the exception's text, and nothing has been added to the engine
    // or the handle map at this point.
    if (!shapes) throw std::invalid_argument("AddShapeModel: " + reason);
    const std::shared_ptr<KxModel> model = engine.AddModel(shapes);
    const jlong handle = JniHandleMap::Global().Add(model);
    // The instance needs the model the engine returned, so the model is added first. The two
    // numbers in the result are the handle of that model and the id of this instance;
    // RemoveShapeModel reads them back as modelId and canvasId.
    const jlong instance = JavaId(engine.AddModelInstance(EngineId<View>(view), model));
    // Both travel as 32-bit ints.
    const std::string result =
        Kx::openGLMap::shapeModelResultJson(static_cast<int32_t>(handle), static_cast<int32_t>(instance));
    jstring text = env->NewStringUTF(result.c_str());
    // A null string means the VM has already raised an exception, which jni_exception passes on to
    // the frame.
    if (text == nullptr) throw jni_exception();
    return text;
  });
}

extern "C" JNIEXPORT jstring JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_RemoveShapeModel(JNIEnv* env,
                                                                                                 jobject self,
                                                                                                 jlong view,
                                                                                                 jstring result) {
  return VelmaraJNI::WithEngine(env, self, "RemoveShapeModel", jstring(nullptr), [&](IKxMapEngine& engine) {
    const auto ids = Kx::openGLMap::shapeModelResultFromJson(JNU_GetStringFromObject(env, result));
    // Text that does not parse as a result is ignored without an exception. As success also
    // returns null, Java cannot tell the two apart by the return value.
    if (!ids) return jstring(nullptr);
    const auto model = JniHandleMap::Global().Lookup<KxModel>(static_cast<jlong>(ids->modelId));
    // The instance is removed before the model is tested, so a result whose modelId is unknown
    // still has its instance taken off the view before the exception below.
    engine.RemoveModelInstance(EngineId<View>(view), EngineId<KxCanvasModel>(ids->canvasId));
    if (!model) throw std::invalid_argument("RemoveShapeModel: unknown modelId " + std::to_string(ids->modelId));
    engine.RemoveModel(model);
    return jstring(nullptr);
  });
}
