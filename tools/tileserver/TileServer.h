#pragma once
// The loopback tile server: a small HTTP/1.1 server on 127.0.0.1 that the
// network tests and the render command fetch from, over https when it is
// given a certificate and key.
//
//   Kx::Tools::TileServer server;           // port 0: the system picks one
//   server.Start();
//   server.SetRoute("/tile", ScriptedResponse::Ok("bytes"));
//   server.ServeFolder("/vector/", folderOfGeneratedTiles);
//   server.ServeQueryFolder("/traffic", trafficFolder, {"z", "y", "x"});
//   server.SetHandler("/gen/", [](const RecordedRequest& r) { return ...; });
//   fetch(server.Url("/tile"));
//   server.Requests();                      // what arrived, in order
//   server.SetOutage(TileServer::Outage::Refused);  // a tunnel; None: back
//
// A request is answered by the route of its exact path, else by the handler
// or folder of the longest matching prefix, else with 404. Absolute-form
// targets ("GET http://host:port/path") make it a forward proxy: they are
// answered from the same routes and recorded with `proxied` set. Tests use it
// through tests/support/TileServerFixture.h.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tileserver/RecordedRequest.h"
#include "tileserver/ScriptedResponse.h"

namespace Kx {
namespace Tools {

class TileServer {
 public:
  struct Options {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: an ephemeral port
    // Each open keep-alive connection holds one worker.
    size_t workerThreads = 32;
    // Idle keep-alive connections are closed after this; Stop() waits for
    // them at most this long.
    int keepAliveSeconds = 2;
    // Every answer is held back before its headers by a time drawn at
    // random from 0 to this, on top of its own delay, as a busy network
    // would reorder them.
    std::chrono::milliseconds randomDelay{0};
    // With both set, the server speaks https: its certificate (PEM, with
    // any intermediate ones after it) and that certificate's private key.
    std::string certificateFile;
    std::string privateKeyFile;
  };
  using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

  TileServer();
  explicit TileServer(Options options);
  // Stops the server.
  ~TileServer();
  TileServer(const TileServer&) = delete;
  TileServer& operator=(const TileServer&) = delete;

  // Binds and starts serving on a thread of its own; false when the address
  // cannot be bound, the certificate or key cannot be loaded, or the server
  // already runs.
  bool Start();
  // Ends delays and trickles under way, closes the socket and joins the
  // workers. Safe to call more than once.
  void Stop();

  // The server away, as a network in a tunnel is, on the same port:
  //   None      it serves;
  //   Refused   nothing listens: every connection is refused;
  //   Hanging   connections are taken and never answered;
  //   Dropping  connections are taken and closed without an answer.
  // The connections the server kept open close as the outage begins (those
  // busy with an answer finish it first; idle ones within the keep-alive
  // time). False when the server does not run, or the port could not be had
  // again.
  enum class Outage { None, Refused, Hanging, Dropping };
  bool SetOutage(Outage outage);
  // Waits until the outage on (Hanging or Dropping) took `count`
  // connections since it began; false on time-out or without one.
  bool WaitForUnanswered(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // The connections the outage on took since it began; 0 without one.
  size_t Unanswered() const;

  // The bound port; 0 before Start.
  int Port() const;
  // "http://127.0.0.1:<port>", or "https://..." with a certificate.
  std::string BaseUrl() const;
  // BaseUrl() + path.
  std::string Url(const std::string& path) const;
  // "127.0.0.1": the host part, for proxy settings.
  const std::string& Host() const;

  // What it serves. Each call replaces what was registered under the same
  // path or prefix.
  void SetRoute(const std::string& path, ScriptedResponse response);
  void SetHandler(const std::string& pathPrefix, Handler handler);
  // Files below `folder`, named by the path after `pathPrefix`; paths that
  // leave the folder are refused with 404.
  // Each answer may be held back before its headers, as a slow network would.
  void ServeFolder(const std::string& pathPrefix, const std::string& folder,
                   std::chrono::milliseconds delayBeforeHeaders = std::chrono::milliseconds(0));
  // Files below `folder` named by the values of the query parameters `keys`,
  // in that order, as folder names: with the keys {"z", "y", "x"} the request
  // "<path>?x=3&y=4&z=12" gets the file 12/4/3. A missing key gives 404.
  void ServeQueryFolder(const std::string& path, const std::string& folder, const std::vector<std::string>& keys);
  // Every answer for a path under the prefix (the longest that matches)
  // carries these headers too, whatever gives it ("Cache-Control", ...).
  void SetHeaders(const std::string& pathPrefix, std::vector<std::pair<std::string, std::string>> headers);
  // ClearRoutes also clears the headers.
  void ClearRoutes();

  // What it received, oldest first.
  std::vector<RecordedRequest> Requests() const;
  std::vector<RecordedRequest> Requests(const std::string& path) const;
  // How many requests for `path` arrived since the last ClearLog.
  size_t Count(const std::string& path) const;
  // Waits until `count` requests for `path` arrived; false on time-out.
  bool WaitForRequests(const std::string& path, size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  void ClearLog();
  // ClearRoutes and ClearLog.
  void Reset();

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace Tools
}  // namespace Kx
