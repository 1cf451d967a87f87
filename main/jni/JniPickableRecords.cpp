/*
 * Turns the engine's picking results into Java objects by calling their constructors through JNI.
 * The classes and constructor ids are resolved when the object is built, and the later calls reuse
 * them. NewResult first has NewPickable make the inner record, which is chosen by the pickable's
 * runtime type, with group icons passed on to NewGroup. The class references are local ones, so an
 * instance must not outlive the native call that made it or move to another thread.
 */
#include "main/jni/JniPickableRecords.h"

#include <climits>

#include "RenderEngine/KxMapPickableGroupIcon.h"
#include "RenderEngine/Camera/KxMapPickableLatLon.h"
#include "RenderEngine/Camera/KxMapPickableTrafficIncident.h"
#include "main/jni/JniEngineIds.h"
#include "main/jni/JniException.h"
#include "main/jni/JniUtil.h"

namespace {

const char* const kResultClass = "com/koramex/app/android/jni/VelmaraJNI$AnnotationSearchResult";
// Six floats, the layer as an int, the annotation id as a long, then the pickable. NewResult must
// pass its arguments in this order, because nothing checks a variadic JNI call against the
// signature.
const char* const kResultSignature =
    "(FFFFFFIJLcom/koramex/app/android/jni/VelmaraJNI$AnnotationSearchResult$IPickable;)V";
const char* const kPickableClass = "com/koramex/app/android/jni/VelmaraJNI$AnnotationSearchResult$IPickable";
const char* const kLatLonClass = "com/koramex/app/android/jni/VelmaraJNI$AnnotationSearchResult$LatLonPickable";
const char* const kTrafficClass = "com/koramex/app/android/jni/VelmaraJNI$AnnotationSearchResult$TrafficPickable";
// Severity, lane closed, incident type, first and second cross street, message, id: the order
// NewPickable passes them in.
const char* const kTrafficSignature = "(IZILjava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V";
const char* const kGroupClass = "com/koramex/app/android/jni/VelmaraJNI$AnnotationSearchResult$GroupPickable";

jclass RecordClass(JNIEnv* env, const char* name) {
  jclass type = env->FindClass(name);
  if (type == nullptr) throw jni_exception();
  return type;
}

jmethodID RecordConstructor(JNIEnv* env, jclass type, const char* signature) {
  jmethodID constructor = env->GetMethodID(type, "<init>", signature);
  if (constructor == nullptr) throw jni_exception();
  return constructor;
}

}  // namespace

JniPickableRecords::JniPickableRecords(JNIEnv* env)
    : m_env(env),
      m_result(env, RecordClass(env, kResultClass)),
      m_pickable(env, RecordClass(env, kPickableClass)),
      m_latLon(env, RecordClass(env, kLatLonClass)),
      m_traffic(env, RecordClass(env, kTrafficClass)),
      m_group(env, RecordClass(env, kGroupClass)) {
  // If a look-up here throws, the class members already built delete their local references.
  m_resultConstructor = RecordConstructor(env, m_result.Get(), kResultSignature);
  m_pickableConstructor = RecordConstructor(env, m_pickable.Get(), "(J)V");
  m_latLonConstructor = RecordConstructor(env, m_latLon.Get(), "(DDJ)V");
  m_trafficConstructor = RecordConstructor(env, m_traffic.Get(), kTrafficSignature);
  m_groupConstructor = RecordConstructor(env, m_group.Get(), "(J[J[I)V");
}

jobject JniPickableRecords::NewPickable(const IKxMapEngine::Pickable* pickable) const {
  JNIEnv* env = m_env;
  // A null pickable fails all three casts, since dynamic_cast of null gives null, and so reaches
  // the plain record at the end. The first matching cast decides the record.
  if (const auto* traffic = dynamic_cast<const KxMapPickableTrafficIncident*>(pickable)) {
    // Downloaded texts: standard UTF-8, repaired where it is not.
    JniLocalRef<jstring> first(env, JNU_NewStringFromUtf8(env, traffic->FirstCrossStreet()));
    JniLocalRef<jstring> second(env, JNU_NewStringFromUtf8(env, traffic->SecondCrossStreet()));
    JniLocalRef<jstring> message(env, JNU_NewStringFromUtf8(env, traffic->Message()));
    return JNU_ConstructObjectByClassAndMethod(env, m_traffic.Get(), m_trafficConstructor, jint(traffic->Severity()),
                                               jboolean(traffic->LaneClosed() ? JNI_TRUE : JNI_FALSE),
                                               jint(IncidentType(traffic->IncidentType())), first.Get(),
                                               second.Get(), message.Get(), jlong(traffic->GetID()));
  }
  if (const auto* latLon = dynamic_cast<const KxMapPickableLatLon*>(pickable)) {
    return JNU_ConstructObjectByClassAndMethod(env, m_latLon.Get(), m_latLonConstructor, latLon->Latitude(),
                                               latLon->Longitude(), jlong(latLon->GetID()));
  }
  if (const auto* group = dynamic_cast<const KxMapPickableGroupIcon*>(pickable)) return NewGroup(*group);
  const jlong id = pickable ? static_cast<jlong>(pickable->GetID()) : 0;
  return JNU_ConstructObjectByClassAndMethod(env, m_pickable.Get(), m_pickableConstructor, id);
}

jobject JniPickableRecords::NewGroup(const KxMapPickableGroupIcon& group) const {
  JNIEnv* env = m_env;
  // One list, read once: the ids and layers belong to the same pick.
  const std::vector<KxMapPickableGroupIcon::Member> members = group.GetMemberList();
  std::vector<jlong> ids;
  std::vector<jint> layers;
  // A member without a pickable still gets an entry, with id 0, so index i means the same member
  // in both arrays.
  for (const auto& member : members) {
    ids.push_back(member.pickable ? static_cast<jlong>(member.pickable->GetID()) : 0);
    layers.push_back(jint(member.layer));
  }
  const jsize count = static_cast<jsize>(members.size());
  JniLocalRef<jlongArray> idArray(env, env->NewLongArray(count));
  if (!idArray) throw jni_exception();
  JniLocalRef<jintArray> layerArray(env, env->NewIntArray(count));
  if (!layerArray) throw jni_exception();
  // An empty group yields two arrays of length 0, not null; there is nothing to copy into them.
  if (count > 0) {
    env->SetLongArrayRegion(idArray.Get(), 0, count, ids.data());
    env->SetIntArrayRegion(layerArray.Get(), 0, count, layers.data());
  }
  return JNU_ConstructObjectByClassAndMethod(env, m_group.Get(), m_groupConstructor, jlong(group.GetID()),
                                             idArray.Get(), layerArray.Get());
}

jobject JniPickableRecords::NewResult(const IKxMapEngine::AnnotationSearchResult& r) const {
  // The result's constructor takes this reference, which is deleted on return; only the result
  // record is handed to the caller.
  JniLocalRef<jobject> pickable(m_env, NewPickable(r.m_pickable.get()));
  // Variadic: floats travel as doubles.
  return JNU_ConstructObjectByClassAndMethod(m_env, m_result.Get(), m_resultConstructor, double(r.m_distance),
                                             double(r.m_eyeDistance), double(r.m_texelX), double(r.m_texelY),
                                             double(r.m_fractionX), double(r.m_fractionY), jint(r.m_layer),
                                             VelmaraJNI::JavaId(r.m_annotation), pickable.Get());
}

// For example, " -12ab" skips the blank, notes the minus, reads 12 and stops at 'a', giving -12.
int JniPickableRecords::IncidentType(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // At most one sign is taken: in "+-5" the minus is not a digit, so the answer is 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  // The limit is a magnitude: 2147483648 for negative numbers, 2147483647 otherwise. INT_MIN is
  // widened before it is negated, because its negation does not fit an int.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Checked after every digit, so value stays far below the long long range however long the
    // text is. "3000000000" reaches the limit at its tenth digit and becomes 2147483647.
    if (value >= limit) {
      value = limit;
      break;
    }
  }
  return static_cast<int>(negative ? -value : value);
}
