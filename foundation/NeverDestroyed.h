#pragma once
// A static object that is never destroyed. A process may exit while worker
// threads still run; the exit handlers destroy statics under them, and with
// some C++ libraries locking a destroyed mutex aborts. Held in place, not on
// the heap, so a type with a constexpr constructor (std::mutex) is constant-
// initialised and ready before any unit's static constructor runs.
//
//   static Kx::Foundation::NeverDestroyed<std::mutex> s_mutex;
//   std::lock_guard<std::mutex> lock(s_mutex.Get());
#include <utility>

namespace Kx {
namespace Foundation {

template <typename T>
class NeverDestroyed {
 public:
  template <typename... Args>
  constexpr explicit NeverDestroyed(Args&&... args) : m_value(std::forward<Args>(args)...) {}
  // Leaves the value alone: a union member is destroyed only when asked to.
  ~NeverDestroyed() {}
  NeverDestroyed(const NeverDestroyed&) = delete;
  NeverDestroyed& operator=(const NeverDestroyed&) = delete;

  T& Get() { return m_value; }
  const T& Get() const { return m_value; }

 private:
  union {
    T m_value;
  };
};

}  // namespace Foundation
}  // namespace Kx
