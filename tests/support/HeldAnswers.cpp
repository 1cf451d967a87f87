/*
 * Blocks server threads inside their handlers until the test allows the answer. Handlers and test
 * meet in one shared State: each change is made under its mutex and followed by notify_all,
 * because held requests and a test in WaitUntilWaiting sleep on the same condition.
 */
#include "support/HeldAnswers.h"

namespace Kx {
namespace Test {

HeldAnswers::HeldAnswers(size_t most) : m_state(std::make_shared<State>(most)) {}

HeldAnswers::~HeldAnswers() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->ended = true;
  m_state->changed.notify_all();
}

Tools::TileServer::Handler HeldAnswers::Hold(Tools::TileServer::Handler answer) {
  // The handler keeps the state: the server may call it after this object ended.
  return [state = m_state, answer = std::move(answer)](const Tools::RecordedRequest& request) {
    state->Wait(request);
    return answer(request);
  };
}

Tools::ScriptedResponse HeldAnswers::Hold(const Tools::RecordedRequest& request, Tools::ScriptedResponse answer) {
  m_state->Wait(request);
  return answer;
}

void HeldAnswers::State::Wait(const Tools::RecordedRequest& request) {
  std::unique_lock<std::mutex> lock(mutex);
  // Counts requests ever held, not those waiting now: with most = 2 the third passes at once even
  // if the first two have gone.
  if (held == most) return;
  ++held;
  ++waiting;
  const auto mine = waitingTargets.insert(request.target);
  changed.notify_all();
  // The end of the object outranks everything, and a target let go by name passes even if its path
  // is kept. The kept set matches the path without the query and counts only after ReleaseAllBut.
  changed.wait(lock, [this, &request] {
    return ended || let.count(request.target) != 0 || (released && kept.count(request.path) == 0);
  });
  // Erases this request's own entry, so another request waiting for the same target stays listed.
  waitingTargets.erase(mine);
  --waiting;
}

void HeldAnswers::Release(const std::string& target) {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->let.insert(target);
  m_state->changed.notify_all();
}

std::vector<std::string> HeldAnswers::WaitingTargets() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  const std::set<std::string> targets(m_state->waitingTargets.begin(), m_state->waitingTargets.end());
  return std::vector<std::string>(targets.begin(), targets.end());
}

void HeldAnswers::ReleaseAllBut(const std::set<std::string>& kept) {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->released = true;
  // Replaces the set of an earlier call; requests that have already gone are not held again.
  m_state->kept = kept;
  m_state->changed.notify_all();
}

size_t HeldAnswers::Waiting() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->waiting;
}

bool HeldAnswers::WaitUntilWaiting(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(m_state->mutex);
  return m_state->changed.wait_for(lock, limit, [this, count] { return m_state->waiting >= count; });
}

size_t HeldAnswers::Held() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->held;
}

}  // namespace Test
}  // namespace Kx
