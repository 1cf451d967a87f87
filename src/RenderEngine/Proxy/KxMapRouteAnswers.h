#pragma once
// The answers to the route requests of a view configuration's views, as
// they come from whatever thread the route source answers on, kept for the
// rendering thread to take in, in the order they came; and the host's
// route calls on those views that wait for them. The views share the
// routes: a call made after a request finds the routes it brought, as the
// host ordered them. A request counts as waited for from the moment it is
// sent until its answer was taken in and Done.
//
// Once no view of the configuration is left (Clear), the requests sent are
// withdrawn: their sources stop at their next look, answers that still come
// are dropped, and whoever ends the views waits until the receivers are
// gone with all they held, so that nothing of the views goes on a source's
// worker afterwards.
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KxMapCanvas;

class KxMapRouteAnswers {
 public:
  // What an answer does to the routes, through a view of the
  // configuration; empty for a request that went unanswered.
  using Answer = std::function<void(KxMapCanvas&)>;

  // A receiver sent; `life` expires once it is gone with all it held
  // (KxMapDataRequest::Life).
  void Sent(const std::weak_ptr<const void>& life);
  // Any thread; once per request sent. Dropped once withdrawn.
  void Answered(Answer answer);
  // The first answer that came and was not taken yet; none when there is
  // none. Each answer taken is still waited for until Done.
  std::optional<Answer> Take();
  void Done();
  // A request sent and not Done.
  bool Waiting() const;

  // A route call to run once the requests sent before it are Done.
  void Hold(std::function<void()> call);
  bool Holding() const;
  // The first call held, once no request is waited for.
  std::optional<std::function<void()>> NextCall();
  // When no view of the configuration is left to take them in: withdraws
  // the requests sent and lets go of the answers and the calls held, which
  // hold the views they came from. Returns the lives of the receivers not
  // gone yet, for the views' end to wait for.
  std::vector<std::weak_ptr<const void>> Clear();
  // Cleared; any thread.
  bool Withdrawn() const;

 private:
  mutable std::mutex m_mutex;
  std::deque<Answer> m_answers;
  size_t m_waiting = 0;
  std::deque<std::function<void()>> m_calls;
  // Of the receivers sent that may not be gone yet.
  std::vector<std::weak_ptr<const void>> m_lives;
  std::atomic<bool> m_withdrawn{false};  // written under the mutex
};
