#pragma once
// Engine ids (views, render-buffer objects, annotations) in Java longs: the
// low 32 bits name the object, and an id goes out sign-extended.
#include <jni.h>

#include <cstdint>

namespace VelmaraJNI {

template <typename Id>
const Id* EngineId(jlong value) {
  return reinterpret_cast<const Id*>(static_cast<uintptr_t>(static_cast<uint32_t>(value)));
}
inline jlong JavaId(const void* id) {
  return static_cast<jlong>(static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id))));
}

}  // namespace VelmaraJNI
