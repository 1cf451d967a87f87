#pragma once
// The immunity groups of one cull system: every group name a cull object
// carries ("street_labels", "vehicle", ...) gets a small id in the order the
// names are first asked for, with a per-group switch the host turns, and
// the relation of which groups may overlap on screen without culling each
// other. The relation comes from the view configuration when a name is
// first seen:
//   cull.coexist.<a>            an array of names a coexists with
//   cull.coexists_by_default.<a> true when a coexists with every group whose
//                                flag is also true
// Later changes of the configuration do not reach registered groups.
//
// Rendering thread only; no lock.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KxMapConf;

class KxMapCullImmunities {
 public:
  // The id of a group, registering the name (and reading its relation to
  // every earlier group and itself) when it is new.
  int GetGroupId(const std::string& name, const std::shared_ptr<KxMapConf>& conf);

  // Ids outside the registered range (-1 is no group) are ignored and read
  // as enabled.
  void SetEnabled(int id, bool enabled);
  bool IsEnabled(int id) const;

  // Symmetric. An object without a group (-1), or with an id never handed
  // out, coexists with nothing: it competes by priority with everything.
  bool CanCoexist(int a, int b) const;
  // How often the groups, their switches or their relation changed.
  uint64_t Changes() const { return m_changes; }
  void SetCanCoexist(int a, int b, bool canCoexist);

  // The rule that fills the relation for two names (logged as "coexist:").
  bool GetInitialCanCoexist(const std::string& a, const std::string& b, const std::shared_ptr<KxMapConf>& conf) const;
  // b is named in a's "cull.coexist." list.
  bool GetConfigCanCoexist(const std::string& a, const std::string& b, const std::shared_ptr<KxMapConf>& conf) const;
  // a's "cull.coexists_by_default." flag; false when missing or not a bool.
  bool GetConfigCanCoexist(const std::string& a, const std::shared_ptr<KxMapConf>& conf) const;
  // b is named in a's "cull.culls." list; nothing acts on it.
  bool GetConfigCulls(const std::string& a, const std::string& b, const std::shared_ptr<KxMapConf>& conf) const;

  // The names of an array setting (".count" and one key per element), up to
  // the first missing element; elements that are not text are skipped. A
  // count a document plants cannot make this read beyond the elements that
  // exist.
  static std::vector<std::string> ConfigNames(const std::shared_ptr<KxMapConf>& conf, const std::string& key);

 private:
  bool Registered(int id) const { return id >= 0 && id < m_idCount; }

  int m_idCount = 0;
  uint64_t m_changes = 0;
  std::map<std::string, int> m_groupIds;
  std::vector<std::string> m_groupNames;
  std::vector<bool> m_enabled;
  // Lower triangle: row i holds columns 0..i; the cell of (a, b) is at
  // (max, min).
  std::vector<std::vector<bool> > m_canCoexist;
};
