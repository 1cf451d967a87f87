#pragma once
// Keeps the transfer threads out of libcurl, and so out of the TLS library
// under it, once the process has begun to exit. A library of the process
// may have set the TLS library up at its own load, before the engine's
// set-up could keep OpenSSL's clean-up out of the exit handlers; that
// clean-up then frees the locks and stores a worker's handshake still uses.
// The guard's own exit handler is registered when the first transfer handle
// is made, after any such library's, and so runs before its clean-up: it
// closes the gate to new transfers, has the running ones abort, and waits a
// bounded time for the workers to leave them.
//
// Process-wide and apart from each handle's cancel flag: it does not undo a
// cancel, and a cancel does not undo it.
#include <chrono>

namespace Kx {
namespace Url {

class TransferExitGuard {
 public:
  // The longest the exit handler waits for the running transfers to leave
  // libcurl. A transfer aborts at libcurl's next progress call, within about
  // a second even on a silent connection; one stuck in a system call longer
  // than this is left to its fate rather than holding the exit up.
  static constexpr std::chrono::seconds kLongestWait{3};

  TransferExitGuard() = delete;

  // Registers the exit handler, the first time only, and the reset of a
  // forked child, which starts with no transfer inside and its gate open.
  // Called by each new transfer handle.
  static void Arm();
  // True once the exit handler has run: a running transfer's progress
  // function aborts it.
  static bool Closing();
  // The transfers in libcurl now, whose leaving the exit handler waits for.
  static unsigned Inside();

  // One transfer's stay in libcurl, from the set-up of its easy handle to
  // the end of the transfer. Not entered once the process is closing: the
  // transfer must then end at once as cancelled, without calling libcurl.
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    bool Entered() const { return m_entered; }

   private:
    bool m_entered;
    unsigned m_generation;  // the gate's generation when it was entered: its forks so far
  };

 private:
  static void Close();
};

}  // namespace Url
}  // namespace Kx
