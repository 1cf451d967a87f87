/*
 * Turns group names into small ids and answers whether two groups may overlap. GetGroupId does the
 * configuration work once per name, filling that name's row of the relation through
 * GetInitialCanCoexist, which combines the list and flag lookups. After that IsEnabled and
 * CanCoexist read only the stored tables, and the setters change those tables without touching the
 * configuration.
 */
#include "RenderEngine/Culling/KxMapCullImmunities.h"

#include <algorithm>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Info;

KX_LOG_INIT();
static Kx::Foundation::Topic s_immunitiesTopic("KxMapCullImmunities");

namespace {

bool Listed(const std::shared_ptr<KxMapConf>& conf, const std::string& key, const std::string& name) {
  const std::vector<std::string> names = KxMapCullImmunities::ConfigNames(conf, key);
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

int KxMapCullImmunities::GetGroupId(const std::string& name, const std::shared_ptr<KxMapConf>& conf) {
  const auto found = m_groupIds.find(name);
  if (found != m_groupIds.end()) return found->second;

  // Ids are dense indexes into m_groupNames, m_enabled and m_canCoexist, so the three must grow
  // together and never shrink.
  const int id = m_idCount++;
  m_groupIds.emplace(name, id);
  m_groupNames.push_back(name);
  m_enabled.push_back(true);
  // m_idCount is already raised, so the new row has id + 1 cells. The third name gets id 2 and a
  // row for columns 0, 1 and 2.
  m_canCoexist.emplace_back(m_idCount, false);
  // The last pass compares the name with itself, which is why it must be in m_groupNames before
  // this loop.
  for (int j = 0; j <= id; ++j) m_canCoexist[id][j] = GetInitialCanCoexist(name, m_groupNames[j], conf);
  return id;
}

void KxMapCullImmunities::SetEnabled(int id, bool enabled) {
  // Setting the value a group already has leaves Changes() alone.
  if (!Registered(id) || m_enabled[id] == enabled) return;
  m_enabled[id] = enabled;
  ++m_changes;
}

bool KxMapCullImmunities::IsEnabled(int id) const { return !Registered(id) || m_enabled[id]; }

bool KxMapCullImmunities::CanCoexist(int a, int b) const {
  // Presentations pass their ids straight in, and an object without a group
  // has -1: it lies outside the relation rather than in column -1.
  if (!Registered(a) || !Registered(b)) return false;
  return m_canCoexist[std::max(a, b)][std::min(a, b)];
}

void KxMapCullImmunities::SetCanCoexist(int a, int b, bool canCoexist) {
  if (!Registered(a) || !Registered(b)) return;
  m_canCoexist[std::max(a, b)][std::min(a, b)] = canCoexist;
  ++m_changes;
}

bool KxMapCullImmunities::GetInitialCanCoexist(const std::string& a, const std::string& b,
                                               const std::shared_ptr<KxMapConf>& conf) const {
  // Being listed by either side is enough, but the default flags count only when both groups have
  // one set.
  const bool result = GetConfigCanCoexist(a, b, conf) || GetConfigCanCoexist(b, a, conf) ||
                      (GetConfigCanCoexist(a, conf) && GetConfigCanCoexist(b, conf));
  KX_LOG(s_immunitiesTopic, LogLevel_Info) << "coexist: " << a << ", " << b << ": " << (result ? "TRUE" : "FALSE");
  return result;
}

bool KxMapCullImmunities::GetConfigCanCoexist(const std::string& a, const std::string& b,
                                              const std::shared_ptr<KxMapConf>& conf) const {
  return Listed(conf, "cull.coexist." + a, b);
}

bool KxMapCullImmunities::GetConfigCanCoexist(const std::string& a, const std::shared_ptr<KxMapConf>& conf) const {
  // ConfigNames does its own null check, so a null configuration makes both lookups false and the
  // groups compete.
  if (!conf) return false;
  const auto flag = conf->GetParamOpt<bool>("cull.coexists_by_default." + a);
  return flag && *flag && flag->Get();
}

bool KxMapCullImmunities::GetConfigCulls(const std::string& a, const std::string& b,
                                         const std::shared_ptr<KxMapConf>& conf) const {
  return Listed(conf, "cull.culls." + a, b);
}

std::vector<std::string> KxMapCullImmunities::ConfigNames(const std::shared_ptr<KxMapConf>& conf,
                                                          const std::string& key) {
  std::vector<std::string> names;
  if (!conf) return names;
  const auto count = conf->GetParamOpt<double>(KxMapValueCountAddress(key));
  if (!count || !*count) return names;
  // A merge writes elements 0 .. count - 1, so the first missing one ends
  // the array whatever count a document claims.
  const int n = KxMapStyleParamsUtil::TruncateToInt(count->Get(), 0);
  // A count of zero or less gives an empty list.
  for (int i = 0; i < n; ++i) {
    const auto element = conf->GetParamOpt<std::string>(KxMapAppendIndex(key, i));
    if (!element) break;
    if (*element) names.push_back(element->Get());
  }
  return names;
}
