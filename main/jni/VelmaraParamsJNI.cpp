// The typed view-parameter natives and the log-topic natives of
// com.koramex.app.android.jni.VelmaraJNI. Parameters are named by the ints
// of the engine's enumerations; the engine answers false for one it does
// not know. Arrays from Java are read one element (one local reference) at
// a time, and out arrays must hold the element written.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/IKxMapEngine.h"
#include "com_koramex_app_android_jni_VelmaraJNI.h"
#include "foundation/Log.h"
#include "foundation/Topic.h"
#include "main/jni/JniArrayElements.h"
#include "main/jni/JniException.h"
#include "main/jni/JniFrame.h"
#include "main/jni/JniHandleMap.h"
#include "main/jni/JniLocalRef.h"
#include "main/jni/JniUtil.h"
#include "main/jni/VelmaraJNI.h"

using VelmaraJNI::EngineId;
using View = IKxMapEngine::View;

namespace {

// JNI spells a nested class with "$". PairsToJava also relies on this class having a constructor
// without arguments, an int field `zoomLevel` and a double field `value`, so renaming any of them
// in Java has to be matched here.
const char* const kZoomValuePairClass = "com/koramex/app/android/jni/VelmaraJNI$ZoomValuePair";

// Does the same as VelmaraJNI::ToJava. Adding a using declaration for that one to this file would
// make every unqualified call ambiguous.
jboolean ToJava(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

// The cast checks no range; any int is passed on for the engine to judge. Java sends bare numbers,
// so renumbering the enumeration would silently change which parameter an existing caller sets.
IKxMapEngine::eParameterBool BoolParameter(jint parameter) {
  return static_cast<IKxMapEngine::eParameterBool>(parameter);
}
IKxMapEngine::eParameterDouble DoubleParameter(jint parameter) {
  return static_cast<IKxMapEngine::eParameterDouble>(parameter);
}

// The (zoomLevel, value) pairs of an Object[] of ZoomValuePair records; a
// null element is refused.
std::vector<std::pair<int, double>> PairsFromJava(JNIEnv* env, jobjectArray records) {
  // GetArrayLength must not be given a null array, so null is refused first. An empty array is
  // fine and gives an empty list.
  if (records == nullptr) throw jni_exception();
  const jsize length = env->GetArrayLength(records);
  std::vector<std::pair<int, double>> pairs;
  pairs.reserve(static_cast<size_t>(length));
  for (jsize i = 0; i < length; ++i) {
    // The reference is dropped at the end of each turn, so a long array does not fill the VM's
    // local reference table.
    JniLocalRef<jobject> record(env, env->GetObjectArrayElement(records, i));
    // The pending exception is tested before the record is used, because most JNI calls are not
    // allowed while one is pending.
    if (env->ExceptionCheck() || !record) throw jni_exception();
    const int level = JNU_GetIntFromObjectField(env, record.Get(), "zoomLevel");
    // Pairs keep the array's order, with no sorting and no merging of equal levels: records (12,
    // 2.0), (10, 1.5) arrive as exactly that sequence.
    pairs.emplace_back(level, JNU_GetDoubleFromObjectField(env, record.Get(), "value"));
  }
  return pairs;
}

// Builds the reverse of PairsFromJava: one new ZoomValuePair for each pair, in the same order. No
// pairs give an array of length 0, not null.
jobjectArray PairsToJava(JNIEnv* env, const std::vector<std::pair<int, double>>& pairs) {
  JniLocalRef<jclass> type(env, env->FindClass(kZoomValuePairClass));
  if (!type) throw jni_exception();
  // Looked up once before the loop, since the ID is good for each record as long as the class
  // stays loaded, which `type` ensures here.
  const jmethodID constructor = env->GetMethodID(type.Get(), "<init>", "()V");
  if (constructor == nullptr) throw jni_exception();
  JniLocalRef<jobjectArray> array(
      env, JNU_ConstructArrayByClass(env, type.Get(), static_cast<unsigned>(pairs.size())));
  for (size_t i = 0; i < pairs.size(); ++i) {
    JniLocalRef<jobject> record(env, JNU_ConstructObjectByClassAndMethod(env, type.Get(), constructor));
    JNU_SetIntFromObjectField(env, record.Get(), "zoomLevel", pairs[i].first);
    JNU_SetDoubleFromObjectField(env, record.Get(), "value", pairs[i].second);
    env->SetObjectArrayElement(array.Get(), static_cast<jsize>(i), record.Get());
    // Storing an element can raise a Java exception, and the next turn must not make further JNI
    // calls with it pending.
    if (env->ExceptionCheck()) throw jni_exception();
  }
  // Release gives up the wrapper's ownership; otherwise its destructor would delete the reference
  // that the native is about to return.
  return array.Release();
}

// Levels beyond the named ones are stored as the nearest named one, so a
// topic's level is always one of them.
Kx::Foundation::LogLevel TopicLevelFromJava(jint level) {
  // The explicit <jint> is needed because the level is an int and the bounds are enumerators, so
  // the type could not be deduced. std::clamp also requires Disabled to be no greater than
  // Verbose; keep that order if levels are added.
  return static_cast<Kx::Foundation::LogLevel>(
      std::clamp<jint>(level, Kx::Foundation::LogLevel_Disabled, Kx::Foundation::LogLevel_Verbose));
}

}  // namespace

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetBool(JNIEnv* env, jobject self,
                                                                                         jlong view, jint parameter,
                                                                                         jboolean value) {
  return VelmaraJNI::WithEngine(env, self, "SetBool", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // Only the value JNI_TRUE (1) counts as true; any other byte would be taken as false.
    return ToJava(engine.SetBool(EngineId<View>(view), BoolParameter(parameter), value == JNI_TRUE));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetBool(JNIEnv* env, jobject self,
                                                                                         jlong view, jint parameter,
                                                                                         jbooleanArray out) {
  return VelmaraJNI::WithEngine(env, self, "GetBool", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    JniArrayElements<jbooleanArray> elements(env, out);
    // The out element is claimed before the engine is asked, so an array that cannot take the
    // answer fails first. `element` refers into `elements`, which must stay alive until the value
    // is written.
    jboolean& element = elements.Out("GetBool", "out");
    // The engine writes to a C++ bool, while jboolean is an unsigned 8-bit type, so the answer
    // needs its own variable and a conversion.
    bool value = false;
    // Returning here leaves the element unassigned: after false, the caller must not read it as an
    // answer.
    if (!engine.GetBool(EngineId<View>(view), BoolParameter(parameter), value)) return jboolean(JNI_FALSE);
    element = ToJava(value);
    return jboolean(JNI_TRUE);
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetDouble(JNIEnv* env,
                                                                                           jobject self,
                                                                                           jlong view,
                                                                                           jint parameter,
                                                                                           jdouble value) {
  return VelmaraJNI::WithEngine(env, self, "SetDouble", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    return ToJava(engine.SetDouble(EngineId<View>(view), DoubleParameter(parameter), value));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetDouble(JNIEnv* env,
                                                                                           jobject self,
                                                                                           jlong view,
                                                                                           jint parameter,
                                                                                           jdoubleArray out) {
  return VelmaraJNI::WithEngine(env, self, "GetDouble", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    JniArrayElements<jdoubleArray> elements(env, out);
    // Same order as GetBool: the element is claimed first and assigned only once the engine has
    // answered true.
    jdouble& element = elements.Out("GetDouble", "out");
    double value = 0;
    if (!engine.GetDouble(EngineId<View>(view), DoubleParameter(parameter), value)) return jboolean(JNI_FALSE);
    element = value;
    return jboolean(JNI_TRUE);
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetDoubleArray(
    JNIEnv* env, jobject self, jlong view, jint parameter, jobjectArray values) {
  return VelmaraJNI::WithEngine(env, self, "SetDoubleArray", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // The whole list is read before the engine is called, so a null record anywhere in the array
    // fails the native with no part of the list applied.
    const std::vector<std::pair<int, double>> pairs = PairsFromJava(env, values);
    return ToJava(engine.SetDoubleArray(EngineId<View>(view), DoubleParameter(parameter), pairs));
  });
}

extern "C" JNIEXPORT jobjectArray JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetDoubleArray(
    JNIEnv* env, jobject self, jlong view, jint parameter) {
  return VelmaraJNI::WithEngine(env, self, "GetDoubleArray", jobjectArray(nullptr), [&](IKxMapEngine& engine) {
    std::vector<std::pair<int, double>> pairs;
    // The engine's answer is not looked at. If it adds no pairs, Java gets an empty array; null is
    // the value for a native that failed.
    engine.GetDoubleArray(EngineId<View>(view), DoubleParameter(parameter), pairs);
    return PairsToJava(env, pairs);
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetStringList(
    JNIEnv* env, jobject self, jlong view, jint parameter, jobjectArray strings) {
  return VelmaraJNI::WithEngine(env, self, "SetStringList", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // The strings are copied out of Java first, so the engine works on C++ values only and a
    // failed conversion changes no parameter.
    const std::vector<std::string> values = JNU_GetStringsFromArray(env, strings);
    return ToJava(engine.SetStringList(EngineId<View>(view), static_cast<IKxMapEngine::eParameterString>(parameter),
                                       values));
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_EnableRasterType(JNIEnv* env,
                                                                                               jobject self,
                                                                                               jlong view,
                                                                                               jint type) {
  // Uses JniFrame directly because WithEngine would turn a missing engine into an exception. It
  // therefore also goes without the JNU_VerifyThread call that WithEngine makes.
  JniFrame(env, self, "EnableRasterType", [&] {
    // An engine that is gone is no failure here: the switch simply has no view.
    const auto engine =
        JniHandleMap::Global().Lookup<IKxMapEngine>(JNU_GetLongFromObjectField(env, self, "engineId"));
    if (!engine) return;
    KX_LOG(JniLogTopic(), Kx::Foundation::LogLevel_Info) << "EnableRasterType";
    engine->EnableRasterType(EngineId<View>(view), static_cast<IKxMapEngine::eRasterEnable>(type));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetBinary(JNIEnv* env,
                                                                                           jobject self,
                                                                                           jlong view, jint type,
                                                                                           jbyteArray blob) {
  return VelmaraJNI::WithEngine(env, self, "SetBinary", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    const std::vector<char> bytes = JNU_GetBytesFromArray(env, blob);
    // Java bytes are signed and the engine takes unsigned ones, so each is converted by value and
    // keeps its bits: -1 becomes 255.
    const std::vector<unsigned char> data(bytes.begin(), bytes.end());
    return ToJava(engine.SetBinary(EngineId<View>(view), static_cast<IKxMapEngine::eParameterBinary>(type), data));
  });
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetBinary(JNIEnv* env,
                                                                                           jobject self,
                                                                                           jlong view, jint type,
                                                                                           jobjectArray out) {
  return VelmaraJNI::WithEngine(env, self, "GetBinary", jboolean(JNI_FALSE), [&](IKxMapEngine& engine) {
    // Checked before the engine is asked, so element 0 is known to exist when it is written below.
    VelmaraJNI::RequireOutElement(env, out, "GetBinary");
    std::vector<unsigned char> data;
    if (!engine.GetBinary(EngineId<View>(view), static_cast<IKxMapEngine::eParameterBinary>(type), data)) {
      return jboolean(JNI_FALSE);
    }
    // The Java array is made only after the engine has answered true; on false, the caller's
    // element 0 keeps what it held.
    JniLocalRef<jbyteArray> bytes(env, JNU_NewByteArray(env, data.data(), data.size()));
    env->SetObjectArrayElement(out, 0, bytes.Get());
    // The store raises an ArrayStoreException when the caller's array has an element type that
    // cannot hold a byte[], so true is returned only after this test.
    if (env->ExceptionCheck()) throw jni_exception();
    return jboolean(JNI_TRUE);
  });
}

extern "C" JNIEXPORT jobjectArray JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_GetLogTopics(JNIEnv* env,
                                                                                                  jobject self) {
  // Topics belong to no engine, so the three topic natives run in a plain JniFrame and never read
  // the object's engineId.
  return JniFrame(env, self, "GetLogTopics", jobjectArray(nullptr), [&] {
    // The list is a local copy, so the array size taken from it and the number of turns in the
    // loop below agree even if a topic is registered meanwhile.
    const std::list<Kx::Foundation::Topic> topics = Kx::Foundation::Topic::GetTopics();
    JniLocalRef<jobjectArray> names(
        env, JNU_ConstructArrayByName(env, "java/lang/String", static_cast<unsigned>(topics.size())));
    jsize index = 0;
    for (const Kx::Foundation::Topic& topic : topics) {
      // Names are stored as Java handed them (modified UTF-8) or as source literals.
      JniLocalRef<jstring> name(env, env->NewStringUTF(topic.GetName().c_str()));
      // Null means the string could not be made and an exception is pending. Each name's reference
      // is freed at the end of its turn, so the count of topics does not add to the local
      // references held.
      if (!name) throw jni_exception();
      env->SetObjectArrayElement(names.Get(), index++, name.Get());
      if (env->ExceptionCheck()) throw jni_exception();
    }
    return names.Release();
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetTopicLevel(JNIEnv* env,
                                                                                           jobject self,
                                                                                           jstring topic,
                                                                                           jint level) {
  JniFrame(env, self, "SetTopicLevel", [&] {
    const std::string name = JNU_GetStringFromObject(env, topic);
    // The topic is addressed by name alone, and the level is brought into range before SetLevel
    // gets it, so a number outside the range is no error for Java.
    Kx::Foundation::Topic(name.c_str()).SetLevel(TopicLevelFromJava(level));
  });
}

extern "C" JNIEXPORT void JNICALL Java_com_koramex_app_android_jni_VelmaraJNI_SetAllTopicLevels(JNIEnv* env,
                                                                                               jobject self,
                                                                                               jint level) {
  JniFrame(env, self, "SetAllTopicLevels",
           [&] { Kx::Foundation::Topic::SetAllLevels(TopicLevelFromJava(level)); });
}
