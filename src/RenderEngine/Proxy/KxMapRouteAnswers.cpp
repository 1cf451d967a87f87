#include "RenderEngine/Proxy/KxMapRouteAnswers.h"

#include <cassert>
#include <utility>

void KxMapRouteAnswers::Sent() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_waiting;
}

void KxMapRouteAnswers::Answered(Answer answer) {
  std::lock_guard<std::mutex> lock(m_mutex);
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
  if (m_waiting != 0 || m_calls.empty()) return std::nullopt;
  std::function<void()> call = std::move(m_calls.front());
  m_calls.pop_front();
  return call;
}

void KxMapRouteAnswers::Clear() {
  std::deque<Answer> answers;
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    answers.swap(m_answers);
    calls.swap(m_calls);
  }
}
