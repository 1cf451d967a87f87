/*
 * Hands out one shared configuration per slot. Open prefers the kept one, then one still in use,
 * and otherwise builds a new one and replays the remembered settings into it. Two hooks on the new
 * configuration report back to Keep and Remember; they hold weak pointers, so neither object keeps
 * the other alive through them.
 */
#include "RenderEngine/Config/KxMapViewConfSlot.h"

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapConfSchema.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"

KxMapViewConfSlot::KxMapViewConfSlot(std::shared_ptr<KxMapConf> conf) : m_kept(std::move(conf)) {}

std::shared_ptr<KxMapConf> KxMapViewConfSlot::Open() {
  std::map<std::string, Setting> settings;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_kept) return m_kept;
    if (std::shared_ptr<KxMapConf> conf = m_inUse.lock()) return conf;
    settings = m_settings;
  }
  // Made outside the lock, whose holder never takes a tree lock: the hooks
  // run under the tree lock and take this one.
  auto made = std::make_shared<KxMapConf>(configs_default_view_json);
  made->CheckDocumentsAgainst(KxMapConfSchema::View());
  // Replayed before the hooks are attached, so these calls run neither Keep nor Remember.
  for (const auto& setting : settings) {
    std::visit([&made, &setting](auto value) { made->SetParam(setting.first, value); }, setting.second);
  }
  std::weak_ptr<KxMapViewConfSlot> slot = weak_from_this();
  std::weak_ptr<KxMapConf> tree = made;
  made->OnFirstChange([slot, tree] {
    if (std::shared_ptr<KxMapViewConfSlot> owner = slot.lock()) owner->Keep(tree);
  });
  made->OnSetting([slot](const std::string& key, const Setting& value) {
    if (std::shared_ptr<KxMapViewConfSlot> owner = slot.lock()) owner->Remember(key, value);
  });
  std::lock_guard<std::mutex> lock(m_lock);
  // Another thread opened the slot meanwhile: all share its configuration.
  if (m_kept) return m_kept;
  if (std::shared_ptr<KxMapConf> conf = m_inUse.lock()) return conf;
  // Only a weak pointer is stored: until Keep runs, the callers' pointers alone hold the
  // configuration.
  m_inUse = made;
  return made;
}

void KxMapViewConfSlot::Keep(const std::weak_ptr<KxMapConf>& conf) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_kept) m_kept = conf.lock();
}

void KxMapViewConfSlot::Remember(const std::string& key, const Setting& value) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_settings[key] = value;
}
