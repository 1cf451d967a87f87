#pragma once
// The private part behind one of the engine's reference-counted handles. The
// host holds the public BASE through a shared pointer made from the KxImpl, so
// the last owner deletes the whole object; only the engine opens it.
#include <cassert>
#include <memory>
#include <typeinfo>

template <typename BASE, typename PRIVATE>
class KxImpl : public BASE {
 public:
  explicit KxImpl(const PRIVATE& p) : m_private(p), m_type(&typeid(PRIVATE)) {}

  // A new handle of the public type around `p`.
  static std::shared_ptr<BASE> Make(const PRIVATE& p) { return std::make_shared<KxImpl>(p); }

  const PRIVATE& get() const {
    assert(typeid(PRIVATE) == *m_type);
    return m_private;
  }

  // The private part of a handle; empty for an empty handle.
  static PRIVATE Open(const std::shared_ptr<BASE>& handle) {
    return handle ? static_cast<const KxImpl&>(*handle).get() : PRIVATE();
  }

  // The same for a handle from the host, which may have been made for
  // another private type: such a handle is refused (empty) rather than
  // opened.
  static PRIVATE OpenChecked(const std::shared_ptr<BASE>& handle) {
    if (!handle) return PRIVATE();
    const KxImpl& impl = static_cast<const KxImpl&>(*handle);
    return typeid(PRIVATE) == *impl.m_type ? impl.m_private : PRIVATE();
  }

 private:
  PRIVATE m_private;
  const std::type_info* m_type;
};
