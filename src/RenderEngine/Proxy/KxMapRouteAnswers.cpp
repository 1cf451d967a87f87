/*
 * Queues route answers from source threads for the rendering thread and holds the host's calls
 * back until no request is waited for. Sent raises the waiting count and only Done lowers it, so a
 * held call cannot slip in between taking an answer and applying it. Clear is final: nothing
 * resets the withdrawn flag.
 */
#include "RenderEngine/Proxy/KxMapRouteAnswers.h"

#include <algorithm>
#include <cassert>
#include <utility>

void KxMapRouteAnswers::Sent(const std::weak_ptr<const void>& life) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_waiting;
  // Bounded by the receivers alive at once.
  m_lives.erase(std::remove_if(m_lives.begin(), m_lives.end(), [](const auto& kept) { return kept.expired(); }),
                m_lives.end());
  m_lives.push_back(life);
}

void KxMapRouteAnswers::Answered(Answer answer) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_withdrawn) {
    // What it holds goes outside the lock.
    lock.unlock();
    // Destroying the answer may run destructors of what it captured; one that called back into
    // this object would deadlock on the mutex if it were still held.
    answer = nullptr;
    return;
  }
  m_answers.push_back(std::move(answer));
}

std::optional<KxMapRouteAnswers::Answer> KxMapRouteAnswers::Take() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_answers.empty()) return std::nullopt;
  Answer answer = std::move(m_answers.front());
  m_answers.pop_front();
  return answer;
}

void KxMapRouteAnswers::Done() {
  std::lock_guard<std::mutex> lock(m_mutex);
  assert(m_waiting > 0);
  if (m_waiting > 0) --m_waiting;
}

bool KxMapRouteAnswers::Waiting() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_waiting != 0;
}

void KxMapRouteAnswers::Hold(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back(std::move(call));
}

bool KxMapRouteAnswers::Holding() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_calls.empty();
}

std::optional<std::function<void()>> KxMapRouteAnswers::NextCall() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Checked anew for each call: if the previous call sent a request, the remaining ones wait for
  // its answer too.
  if (m_waiting != 0 || m_calls.empty()) return std::nullopt;
  std::function<void()> call = std::move(m_calls.front());
  m_calls.pop_front();
  return call;
}

std::vector<std::weak_ptr<const void>> KxMapRouteAnswers::Clear() {
  // Declared outside the locked block, so the answers and calls are destroyed after the mutex is
  // released.
  std::deque<Answer> answers;
  std::deque<std::function<void()>> calls;
  std::vector<std::weak_ptr<const void>> lives;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_withdrawn = true;
    answers.swap(m_answers);
    calls.swap(m_calls);
    lives.swap(m_lives);
  }
  return lives;
}

bool KxMapRouteAnswers::Withdrawn() const { return m_withdrawn; }
