#pragma once
// Binds a program (or an off-screen frame buffer) for a scope: StartUsing
// at construction, StopUsing at destruction.
#include <cassert>
#include <memory>

template <class T>
class KxMapUse {
 public:
  explicit KxMapUse(const std::shared_ptr<T>& object) : m_object(object) {
    assert(m_object && "KxMapUse of an empty object");
    if (m_object) m_object->StartUsing();
  }
  ~KxMapUse() {
    if (m_object) m_object->StopUsing();
  }
  KxMapUse(const KxMapUse&) = delete;
  KxMapUse& operator=(const KxMapUse&) = delete;

 private:
  std::shared_ptr<T> m_object;
};
