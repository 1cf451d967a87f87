#include "support/HeldAnswers.h"

namespace Kx {
namespace Test {

HeldAnswers::HeldAnswers() : m_state(std::make_shared<State>()) {}

HeldAnswers::~HeldAnswers() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->ended = true;
  m_state->changed.notify_all();
}

Tools::TileServer::Handler HeldAnswers::Hold(Tools::TileServer::Handler answer) {
  // The handler keeps the state: the server may call it after this object ended.
  return [state = m_state, answer = std::move(answer)](const Tools::RecordedRequest& request) {
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      ++state->waiting;
      state->changed.notify_all();
      state->changed.wait(lock, [&state, &request] {
        return state->ended || (state->released && state->kept.count(request.path) == 0);
      });
      --state->waiting;
    }
    return answer(request);
  };
}

void HeldAnswers::ReleaseAllBut(const std::set<std::string>& kept) {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->released = true;
  m_state->kept = kept;
  m_state->changed.notify_all();
}

size_t HeldAnswers::Waiting() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->waiting;
}

}  // namespace Test
}  // namespace Kx
