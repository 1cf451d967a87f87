#pragma once
// How often the network came back in this process: a server answered (any
// HTTP status) after transfers to it had found no answer at all (no
// connection, a dropped one, a stall). A request that failed for want of a
// network notes the count as its transfer began; once the count has moved
// past it, asking again is worth it at once, rather than after the rest of
// its back-off. Servers are told apart by scheme, host and port, so one
// that is up says nothing about one that is down.
#include <cstdint>
#include <string>

class KxMapNetworkReturns {
 public:
  static uint64_t Count();
  // A transfer to the server of `url` found no answer.
  static void NoteNoAnswer(const std::string& url);
  // A transfer to the server of `url` was answered: the network came back
  // if that server had not answered before.
  static void NoteAnswer(const std::string& url);
};
