// The annotation control and picking natives of
// com.koramex.app.android.jni.VelmaraJNI: removal, the switches by handle
// and by pickable id, layers and immunity groups, bloom and shrivel, moves,
// and GetNearest with its result records.
#include <list>
#include <vector>

#include "RenderEngine/IKxMapEngine.h"
#include "com_koramex_app_android_jni_VelmaraJNI.h"
#include "main/jni/JniArrayElements.h"
#include "main/jni/JniException.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniLocalRef.h"
#include "main/jni/JniPickableRecords.h"
#include "main/jni/JniUtil.h"
#include "main/jni/VelmaraJNI.h"

using VelmaraJNI::ToJava;
using VelmaraJNI::EngineId;
using VelmaraJNI::WithEngine;
using Annotation = IKxMapEngine::Annotation;
using View = IKxMapEngine::View;

namespace {

// Java hands over views and annotations alike as a plain jlong, so nothing in the handle tells
// them apart. Choosing ViewOf or AnnotationOf is what fixes the pointer type, and the choice must
// match what Java stored in that argument.
const View* ViewOf(jlong view) { return EngineId<View>(view); }
const Annotation* AnnotationOf(jlong annotation) { return EngineId<Annotation>(annotation); }

// The handles of a long[], read whole and not written back.
std::list<const Annotation*> AnnotationsOf(JNIEnv* env, jlongArray handles) {
  // JNI_ABORT releases the buffer without copying it back to the Java array, which is enough
  // because the elements are only read.
  const JniArrayElements<jlongArray> elements(env, handles, JNI_ABORT);
  std::list<const Annotation*> annotations;
  // Array order and repeated handles are kept, and an empty array gives an empty list. The handles
  // are converted one at a time because a pointer can be narrower than a jlong, as on a 32-bit
  // ABI, so the buffer cannot be reread as an array of pointers. The list holds pointer values and
  // nothing that refers to the buffer, so it may outlive `elements`.
  for (jsize i = 0; i < elements.Length(); ++i) annotations.push_back(AnnotationOf(elements.Data()[i]));
  return annotations;
}

// The four switches by handle and by view and pickable id share one shape.
using HandleSwitch = bool (IKxMapEngine::*)(const Annotation*);
using IdSwitch = bool (IKxMapEngine::*)(const View*, unsigned long long);

// The parameter type HandleSwitch does real work: &IKxMapEngine::EnableAnnotation names a set of
// overloads, and the type of `call` picks the one that takes a single annotation. JNI_FALSE is the
// fallback given to WithEngine. It is cast because the macro is a plain int, not a jboolean.
jboolean SwitchByHandle(JNIEnv* env, jobject self, const char* name, HandleSwitch call, jlong annotation) {
  return WithEngine(env, self, name, jboolean(JNI_FALSE),
                    [&](IKxMapEngine& engine) { return ToJava((engine.*call)(AnnotationOf(annotation))); });
}

// Counterpart of SwitchByHandle for the overloads that take a view and an id. The id is a number
// and not a handle, so it skips EngineId. The cast keeps its 64 bits: an id above the jlong range
// travels through Java as a negative number and regains its value here, so -1 becomes
// 18446744073709551615.
jboolean SwitchById(JNIEnv* env, jobject self, const char* name, IdSwitch call, jlong view, jlong id) {
  return WithEngine(env, self, name, jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava((engine.*call)(ViewOf(view), static_cast<unsigned long long>(id)));
  });
}

}  // namespace

// Takes both a view and an annotation handle, a pair that fits neither HandleSwitch nor IdSwitch,
// so it calls WithEngine directly.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_RemoveAnnotation(
    JNIEnv* env, jobject self, jlong view, jlong annotation) {
  return WithEngine(env, self, "RemoveAnnotation", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.RemoveAnnotation(ViewOf(view), AnnotationOf(annotation)));
  });
}

// The __J suffix is JNI's encoding of the argument list, here one long. Java overloads this
// native, and the suffix keeps this symbol apart from the __JJ form that takes two longs. Changing
// the Java signature means changing the suffix too, or the VM will not find the function.
extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_EnableAnnotation__J(
    JNIEnv* env, jobject self, jlong annotation) {
  return SwitchByHandle(env, self, "EnableAnnotation", &IKxMapEngine::EnableAnnotation, annotation);
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_DisableAnnotation__J(
    JNIEnv* env, jobject self, jlong annotation) {
  return SwitchByHandle(env, self, "DisableAnnotation", &IKxMapEngine::DisableAnnotation, annotation);
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_HideAnnotation__J(
    JNIEnv* env, jobject self, jlong annotation) {
  return SwitchByHandle(env, self, "HideAnnotation", &IKxMapEngine::HideAnnotation, annotation);
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_UnhideAnnotation__J(
    JNIEnv* env, jobject self, jlong annotation) {
  return SwitchByHandle(env, self, "UnhideAnnotation", &IKxMapEngine::UnhideAnnotation, annotation);
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_EnableAnnotation__JJ(
    JNIEnv* env, jobject self, jlong view, jlong id) {
  // Same member name as in the __J form. Passing it to SwitchById instead of SwitchByHandle is
  // what selects the view and id overload.
  return SwitchById(env, self, "EnableAnnotation", &IKxMapEngine::EnableAnnotation, view, id);
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_DisableAnnotation__JJ(
    JNIEnv* env, jobject self, jlong view, jlong id) {
  return SwitchById(env, self, "DisableAnnotation", &IKxMapEngine::DisableAnnotation, view, id);
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_HideAnnotation__JJ(
    JNIEnv* env, jobject self, jlong view, jlong id) {
  return SwitchById(env, self, "HideAnnotation", &IKxMapEngine::HideAnnotation, view, id);
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_UnhideAnnotation__JJ(
    JNIEnv* env, jobject self, jlong view, jlong id) {
  return SwitchById(env, self, "UnhideAnnotation", &IKxMapEngine::UnhideAnnotation, view, id);
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_ClearAnnotationLayer(JNIEnv* env,
                                                                                                  jobject self,
                                                                                                  jlong view,
                                                                                                  jint layer) {
  WithEngine(env, self, "ClearAnnotationLayer", [&](IKxMapEngine& engine) {
    // The cast does not translate: a layer of 2 becomes the eKxMapLayer whose value is 2. The Java
    // constants therefore have to use the same numbers as the enum.
    engine.ClearAnnotationLayer(ViewOf(view), static_cast<eKxMapLayer>(layer));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_EnableAnnotationLayer(
    JNIEnv* env, jobject self, jlong view, jint layer) {
  return WithEngine(env, self, "EnableAnnotationLayer", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.EnableAnnotationLayer(ViewOf(view), static_cast<eKxMapLayer>(layer)));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_DisableAnnotationLayer(
    JNIEnv* env, jobject self, jlong view, jint layer) {
  return WithEngine(env, self, "DisableAnnotationLayer", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.DisableAnnotationLayer(ViewOf(view), static_cast<eKxMapLayer>(layer)));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_EnableAnnotationByGroup(
    JNIEnv* env, jobject self, jlong view, jstring group) {
  return WithEngine(env, self, "EnableAnnotationByGroup", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // The group name is converted inside the lambda, so this happens once an engine is at hand,
    // and an exception from the conversion is raised within WithEngine rather than in the bare
    // extern "C" function.
    return ToJava(engine.EnableAnnotationByGroup(ViewOf(view), JNU_GetStringFromObject(env, group)));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_DisableAnnotationByGroup(
    JNIEnv* env, jobject self, jlong view, jstring group) {
  return WithEngine(env, self, "DisableAnnotationByGroup", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.DisableAnnotationByGroup(ViewOf(view), JNU_GetStringFromObject(env, group)));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_Bloom(JNIEnv* env, jobject self,
                                                                                       jlong view,
                                                                                       jlongArray annotations,
                                                                                       jfloat radius) {
  return WithEngine(env, self, "Bloom", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // The list built by AnnotationsOf is a temporary that lives until this statement ends, which
    // covers the whole engine call.
    return ToJava(engine.Bloom(ViewOf(view), AnnotationsOf(env, annotations), radius));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_Shrivel(JNIEnv* env, jobject self,
                                                                                         jlong view,
                                                                                         jlongArray annotations) {
  return WithEngine(env, self, "Shrivel", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.Shrivel(ViewOf(view), AnnotationsOf(env, annotations)));
  });
}

extern "C" JNIEXPORT jobjectArray JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetNearest(
    JNIEnv* env, jobject self, jlong view, jint x, jint y, jfloat radius) {
  return WithEngine(env, self, "GetNearest", jobjectArray(nullptr), [&](IKxMapEngine& engine) {
    // The hits are collected in full before a Java object is made. Java has no unsigned int, so x
    // and y arrive as jint; the casts leave values of zero and up unchanged.
    const std::vector<IKxMapEngine::AnnotationSearchResult> results =
        engine.GetNearest(ViewOf(view), static_cast<unsigned>(x), static_cast<unsigned>(y), radius);
    // One JniPickableRecords serves the whole call. The array's class and its elements come from
    // the same object, so the elements fit the array's type. With no hits the result is an array
    // of length 0, while null is the fallback.
    const JniPickableRecords records(env);
    JniLocalRef<jobjectArray> array(
        env, JNU_ConstructArrayByClass(env, records.ResultClass(), static_cast<unsigned>(results.size())));
    for (size_t i = 0; i < results.size(); ++i) {
      // Each result's references go before the next is made, so any number
      // of hits stays within the VM's local-reference capacity.
      JniLocalRef<jobject> record(env, records.NewResult(results[i]));
      // The array keeps its own reference to the stored object, so `record` can drop its local
      // reference at the end of the pass.
      env->SetObjectArrayElement(array.Get(), static_cast<jsize>(i), record.Get());
      // JNI reports a failed store as a pending Java exception and not through a return value. It
      // has to be noticed before the next pass, since most JNI calls are not allowed while one is
      // pending. The throw also lets `record` and `array` release their references.
      if (env->ExceptionCheck()) throw jni_exception();
    }
    // Release gives up ownership so that the reference survives the destructor of `array`.
    // Returning Get() would hand Java a reference that has just been deleted.
    return array.Release();
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetAnnotationLocation(
    JNIEnv* env, jobject self, jlong annotation, jdouble latitude, jdouble longitude, jdouble height) {
  WithEngine(env, self, "SetAnnotationLocation", [&](IKxMapEngine& engine) {
    // The check gives back nothing that is used, so it can stop the move only by throwing. It has
    // to stay ahead of the engine call, so that a rejected place never reaches the annotation.
    VelmaraJNI::RequirePlace("SetAnnotationLocation", latitude, longitude, height);
    engine.SetAnnotationLocation(AnnotationOf(annotation), latitude, longitude, height);
  });
}
