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
// Whatever is still held goes when the object ends, so that the server can
// stop; the handlers stay safe to call after that and no longer wait.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "tileserver/TileServer.h"

namespace Kx {
namespace Test {

class HeldAnswers {
 public:
  HeldAnswers();
  ~HeldAnswers();
  HeldAnswers(const HeldAnswers&) = delete;
  HeldAnswers& operator=(const HeldAnswers&) = delete;

  // `answer`, given once the request's path is let go.
  Tools::TileServer::Handler Hold(Tools::TileServer::Handler answer);
  // Lets every path go, held or to come, except `kept`, which stays held
  // until the end.
  void ReleaseAllBut(const std::set<std::string>& kept);
  // Requests waiting now, in all.
  size_t Waiting() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool ended = false;
    std::set<std::string> kept;
    size_t waiting = 0;
  };
  std::shared_ptr<State> m_state;
};

}  // namespace Test
}  // namespace Kx
