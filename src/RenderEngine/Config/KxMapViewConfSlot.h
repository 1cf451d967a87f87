#pragma once
// What a view-configuration handle holds. The configuration is made from the
// built-in view defaults when the handle is first opened; the handle then
// keeps it for good once a document was merged into it, and otherwise only
// while something else uses it. An unmerged configuration nothing uses is
// let go and made afresh at the next opening, equal to the one let go: a
// host that takes a fresh default configuration for every engine leaves
// none behind when the engine goes, while every handle it holds stays
// valid. What views set at run time (a parameter, the raster mode) is no
// document: the handle keeps only those few values, and a configuration
// made afresh takes them again.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

class KxMapConf;

class KxMapViewConfSlot : public std::enable_shared_from_this<KxMapViewConfSlot> {
 public:
  // The built-in view defaults, made when first opened.
  KxMapViewConfSlot() = default;
  // A configuration made elsewhere, kept for the slot's life.
  explicit KxMapViewConfSlot(std::shared_ptr<KxMapConf> conf);

  // The configuration in use or kept; else a new one of the built-in view
  // defaults with the views' settings, whose later documents are checked
  // against their shape. Must be owned by a shared pointer.
  std::shared_ptr<KxMapConf> Open();

 private:
  using Setting = std::variant<bool, double>;

  // Keeps the configuration from its first merge on; under its tree lock.
  void Keep(const std::weak_ptr<KxMapConf>& conf);
  // Notes a view's setting; under the tree lock.
  void Remember(const std::string& key, const Setting& value);

  std::mutex m_lock;
  std::shared_ptr<KxMapConf> m_kept;
  std::weak_ptr<KxMapConf> m_inUse;
  // One value a key: as many as the views have settings.
  std::map<std::string, Setting> m_settings;
};
