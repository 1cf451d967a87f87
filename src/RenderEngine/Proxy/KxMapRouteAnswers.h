#pragma once
// The answers to a view's route requests, as they come from whatever thread
// the route source answers on, kept for the view to take in on the
// rendering thread in the order they came. A request counts as waited for
// from the moment it is sent until its answer was taken in and Done.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class KxMapCanvas;

class KxMapRouteAnswers {
 public:
  // What an answer does to the view; empty for a request that went
  // unanswered.
  using Answer = std::function<void(KxMapCanvas&)>;

  void Sent();
  // Any thread; once per request sent.
  void Answered(Answer answer);
  // The first answer that came and was not taken yet; none when there is
  // none. Each answer taken is still waited for until Done.
  std::optional<Answer> Take();
  void Done();
  // A request sent and not Done.
  bool Waiting() const;

 private:
  mutable std::mutex m_mutex;
  std::deque<Answer> m_answers;
  size_t m_waiting = 0;
};
