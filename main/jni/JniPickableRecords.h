#pragma once
// The picking records of VelmaraJNI.AnnotationSearchResult: the result and
// its pickables (IPickable, LatLonPickable, TrafficPickable, GroupPickable). The classes and
// constructors are looked up once per picking call, in that order; a missing
// one fails the native with the VM's error pending. Every record made is a
// local reference the caller owns.
#include <jni.h>

#include <string>

#include "RenderEngine/IKxMapEngine.h"
#include "main/jni/JniLocalRef.h"

class KxMapPickableGroupIcon;

class JniPickableRecords {
 public:
  explicit JniPickableRecords(JNIEnv* env);

  jclass ResultClass() const { return m_result.Get(); }
  // The record of the pickable's kind; an IPickable with id 0 for none.
  jobject NewPickable(const IKxMapEngine::Pickable* pickable) const;
  jobject NewResult(const IKxMapEngine::AnnotationSearchResult& result) const;

  // An incident type text as a decimal int: leading blanks and a sign, then
  // digits up to the first other character; 0 without digits. Values beyond
  // an int saturate.
  static int IncidentType(const std::string& text);

 private:
  // A group icon's record: its id and its members' ids and layers.
  jobject NewGroup(const KxMapPickableGroupIcon& group) const;

  JNIEnv* m_env;
  JniLocalRef<jclass> m_result;
  JniLocalRef<jclass> m_pickable;
  JniLocalRef<jclass> m_latLon;
  JniLocalRef<jclass> m_traffic;
  JniLocalRef<jclass> m_group;
  jmethodID m_resultConstructor = nullptr;
  jmethodID m_pickableConstructor = nullptr;
  jmethodID m_latLonConstructor = nullptr;
  jmethodID m_trafficConstructor = nullptr;
  jmethodID m_groupConstructor = nullptr;
};
