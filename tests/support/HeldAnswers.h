#pragma once
// Answers of a loopback tile server that the test holds back until it lets
// them go, as a server that is slow for as long as the test needs: no timer
// decides what arrives first.
//
//   Kx::Test::HeldAnswers held;
//   server.SetHandler("/vector/", held.Hold(answer));
//   ... the client asks and waits ...
//   held.ReleaseAllBut({"/vector/16/1/2"});  // that one never answers
//
// Or one request at a time, in an order of the test's own:
//
//   for (auto targets = held.WaitingTargets(); ...) held.Release(targets.back());
//
// Within a handler of its own a test holds an answer it has made with
// Hold(request, answer), and may hold only the first few requests.
//
// Whatever is still held goes when the object ends, so that the server can
// stop; the handlers stay safe to call after that and no longer wait.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tileserver/TileServer.h"

namespace Kx {
namespace Test {

class HeldAnswers {
 public:
  // Holds the first `most` requests; later ones are answered at once.
  explicit HeldAnswers(size_t most = SIZE_MAX);
  ~HeldAnswers();
  HeldAnswers(const HeldAnswers&) = delete;
  HeldAnswers& operator=(const HeldAnswers&) = delete;

  // `answer`, given once the request's path is let go.
  Tools::TileServer::Handler Hold(Tools::TileServer::Handler answer);
  // `answer`, made by the caller's handler for `request`, given once the
  // request's path is let go.
  Tools::ScriptedResponse Hold(const Tools::RecordedRequest& request, Tools::ScriptedResponse answer);
  // Lets every path go, held or to come, except `kept`, which stays held
  // until the end.
  void ReleaseAllBut(const std::set<std::string>& kept);
  void Release() { ReleaseAllBut({}); }
  // Lets the requests of this target (path and query, as sent) go, and
  // those of it to come.
  void Release(const std::string& target);
  // The targets of the requests waiting now, sorted, each once.
  std::vector<std::string> WaitingTargets() const;
  // Requests waiting now, in all.
  size_t Waiting() const;
  // Waits until `count` requests wait at once, their handlers holding them;
  // false when `limit` passed first.
  bool WaitUntilWaiting(size_t count, std::chrono::milliseconds limit) const;
  // Requests held so far, in all.
  size_t Held() const;

 private:
  struct State {
    explicit State(size_t most) : most(most) {}
    // Waits until the request's path is let go, unless `most` were held.
    void Wait(const Tools::RecordedRequest& request);

    const size_t most;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool ended = false;
    std::set<std::string> kept;
    std::set<std::string> let;
    std::multiset<std::string> waitingTargets;
    size_t waiting = 0;
    size_t held = 0;
  };
  std::shared_ptr<State> m_state;
};

}  // namespace Test
}  // namespace Kx
