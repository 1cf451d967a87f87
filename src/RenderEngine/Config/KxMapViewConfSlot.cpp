#include "RenderEngine/Config/KxMapViewConfSlot.h"

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapConfSchema.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"

KxMapViewConfSlot::KxMapViewConfSlot(std::shared_ptr<KxMapConf> conf) : m_kept(std::move(conf)) {}

std::shared_ptr<KxMapConf> KxMapViewConfSlot::Open() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_kept) return m_kept;
    if (std::shared_ptr<KxMapConf> conf = m_inUse.lock()) return conf;
  }
  // Made outside the lock, whose holder never takes a tree lock: the hook
  // runs under the tree lock and takes this one.
  auto made = std::make_shared<KxMapConf>(configs_default_view_json);
  made->CheckDocumentsAgainst(KxMapConfSchema::View());
  std::weak_ptr<KxMapViewConfSlot> slot = weak_from_this();
  std::weak_ptr<KxMapConf> tree = made;
  made->OnFirstChange([slot, tree] {
    if (std::shared_ptr<KxMapViewConfSlot> owner = slot.lock()) owner->Keep(tree);
  });
  std::lock_guard<std::mutex> lock(m_lock);
  // Another thread opened the slot meanwhile: all share its configuration.
  if (m_kept) return m_kept;
  if (std::shared_ptr<KxMapConf> conf = m_inUse.lock()) return conf;
  m_inUse = made;
  return made;
}

void KxMapViewConfSlot::Keep(const std::weak_ptr<KxMapConf>& conf) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_kept) m_kept = conf.lock();
}
