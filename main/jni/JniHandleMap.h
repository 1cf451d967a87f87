#pragma once
// The process-wide map through which Java names native objects: 64-bit
// handles from one counter for every kind, the first 1, never reused; 0
// never names an object. Each entry records its kind, and a handle looked up
// or removed under another kind answers exactly like an unknown handle, so a
// view-configuration handle passed as an engine configuration finds nothing.
//
// Natives use the typed forms; the kind follows from the type:
//   const long long handle = JniHandleMap::Global().Add(engine);  // shared_ptr<IKxMapEngine>
//   auto engine = JniHandleMap::Global().Require<IKxMapEngine>(
//       JNU_GetLongFromObjectField(env, self, "engineId"));      // throws jni_exception
//   auto conf = JniHandleMap::Global().Lookup<IKxMapEngine::Conf>(confHandle);  // may be empty
// A native keeps the pointer it got until it returns, so an object removed by
// another thread meanwhile lives until that call ends.
//
// A new kind gets a value in eJniHandleKind and a JniHandleKindOf
// specialisation for its type, beside the others below.
#include <map>
#include <memory>

#include "RenderEngine/IKxMapEngine.h"
#include "main/jni/JniException.h"
#include "main/jni/JniSharedMutex.h"

class AndroidClientSupport;

enum eJniHandleKind : int {
  eJniHandleKind_Engine = 1,      // IKxMapEngine
  eJniHandleKind_ClientSupport,   // AndroidClientSupport
  eJniHandleKind_Conf,            // IKxMapEngine::Conf
  eJniHandleKind_EngineConf,      // IKxMapEngine::EngineConf
  eJniHandleKind_Graphic,         // IKxMapEngine::Graphic
  eJniHandleKind_Model,           // IKxMapEngine::Model
  eJniHandleKind_KxModel,         // IKxMapEngine::KxModel
};

// The kind a type is held under.
template <typename T>
struct JniHandleKindOf;
template <>
struct JniHandleKindOf<IKxMapEngine> {
  static constexpr eJniHandleKind value = eJniHandleKind_Engine;
};
template <>
struct JniHandleKindOf<AndroidClientSupport> {
  static constexpr eJniHandleKind value = eJniHandleKind_ClientSupport;
};
template <>
struct JniHandleKindOf<IKxMapEngine::Conf> {
  static constexpr eJniHandleKind value = eJniHandleKind_Conf;
};
template <>
struct JniHandleKindOf<IKxMapEngine::EngineConf> {
  static constexpr eJniHandleKind value = eJniHandleKind_EngineConf;
};
template <>
struct JniHandleKindOf<IKxMapEngine::Graphic> {
  static constexpr eJniHandleKind value = eJniHandleKind_Graphic;
};
template <>
struct JniHandleKindOf<IKxMapEngine::Model> {
  static constexpr eJniHandleKind value = eJniHandleKind_Model;
};
template <>
struct JniHandleKindOf<IKxMapEngine::KxModel> {
  static constexpr eJniHandleKind value = eJniHandleKind_KxModel;
};

class JniHandleMap {
 public:
  // The binding's one map. It is never destroyed: objects still registered at
  // process exit are left to the operating system rather than torn down from
  // exit handlers after the GL driver and the JVM have gone.
  static JniHandleMap& Global();

  // Stores the object (an empty pointer stores an entry that looks up as
  // empty) and returns its new handle.
  template <typename T>
  long long Add(std::shared_ptr<T> object) {
    return Add(JniHandleKindOf<T>::value, std::move(object));
  }
  // The object, or an empty pointer for an unknown handle or another kind.
  template <typename T>
  std::shared_ptr<T> Lookup(long long handle) const {
    return std::static_pointer_cast<T>(Lookup(JniHandleKindOf<T>::value, handle));
  }
  // Like Lookup, but a missing object fails the native: jni_exception with no
  // Java exception pending, which Java receives as a VelmaraException.
  template <typename T>
  std::shared_ptr<T> Require(long long handle) const {
    return std::static_pointer_cast<T>(Require(JniHandleKindOf<T>::value, handle));
  }
  // Takes the entry out and returns its object, which dies when the caller
  // drops it (outside the map's lock). Unknown handles change nothing.
  template <typename T>
  std::shared_ptr<T> Remove(long long handle) {
    return std::static_pointer_cast<T>(Remove(JniHandleKindOf<T>::value, handle));
  }

  // The same under an explicit kind, for the typed forms and for tests.
  long long Add(eJniHandleKind kind, std::shared_ptr<void> object);
  std::shared_ptr<void> Lookup(eJniHandleKind kind, long long handle) const;
  std::shared_ptr<void> Require(eJniHandleKind kind, long long handle) const;
  std::shared_ptr<void> Remove(eJniHandleKind kind, long long handle);

 private:
  struct Entry {
    eJniHandleKind kind;
    std::shared_ptr<void> object;
  };

  // Shared for look-ups, which every native makes; exclusive for the rare
  // additions and removals.
  mutable JniSharedMutex m_mutex;
  long long m_nextHandle = 1;
  std::map<long long, Entry> m_objects;
};
