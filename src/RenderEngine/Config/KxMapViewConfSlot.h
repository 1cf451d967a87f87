#pragma once
// What a view-configuration handle holds. The configuration is made from the
// built-in view defaults when the handle is first opened; the handle then
// keeps it for good once it was changed (a document merged, a parameter
// set), and otherwise only while something else uses it. An unchanged
// configuration nothing uses is let go and made afresh at the next opening,
// equal to the one let go: a host that takes a fresh default configuration
// for every engine leaves none behind when the engine goes, while every
// handle it holds stays valid.
#include <memory>
#include <mutex>

class KxMapConf;

class KxMapViewConfSlot : public std::enable_shared_from_this<KxMapViewConfSlot> {
 public:
  // The built-in view defaults, made when first opened.
  KxMapViewConfSlot() = default;
  // A configuration made elsewhere, kept for the slot's life.
  explicit KxMapViewConfSlot(std::shared_ptr<KxMapConf> conf);

  // The configuration in use or kept; else a new one of the built-in view
  // defaults, whose later documents are checked against their shape. Must
  // be owned by a shared pointer.
  std::shared_ptr<KxMapConf> Open();

 private:
  // Keeps the configuration from its first change on; under its tree lock.
  void Keep(const std::weak_ptr<KxMapConf>& conf);

  std::mutex m_lock;
  std::shared_ptr<KxMapConf> m_kept;
  std::weak_ptr<KxMapConf> m_inUse;
};
