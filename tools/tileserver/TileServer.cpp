/*
 * Runs an HTTP or HTTPS server whose catch-all handlers pass requests to Impl::Answer: it records
 * and counts the request, wakes waiters, resolves a script from the routes, handlers or folders,
 * adds delay and headers, and lets ResponseWriter send it. Worker threads and callers share the
 * tables and the log under m_mutex. An outage takes the HTTP listener off its port and may put a
 * SilentListener there, under m_outageMutex. Start must succeed before SetOutage can work, and
 * Stop is final.
 */
#include "tileserver/TileServer.h"

#include <httplib.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "tileserver/ResponseWriter.h"
#include "tileserver/SilentListener.h"

namespace Kx {
namespace Tools {

namespace {

// Headers the HTTP library adds to each request for its own handlers.
bool IsPseudoHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Splits an absolute-form path ("http://host:port/p") into its path; false
// for an origin-form one.
bool StripAbsoluteForm(std::string& path) {
  if (strncasecmp(path.c_str(), "http://", 7) != 0) return false;
  const size_t slash = path.find('/', 7);
  path = slash == std::string::npos ? "/" : path.substr(slash);
  return true;
}

RecordedRequest Record(const httplib::Request& request, std::string body) {
  RecordedRequest record;
  record.method = request.method;
  record.target = request.target;
  record.path = request.path;
  record.proxied = StripAbsoluteForm(record.path);
  const size_t question = request.target.find('?');
  // The query keeps its percent escapes, as it is cut from the target as sent: "/t?x=1&y=2" gives
  // "x=1&y=2".
  if (question != std::string::npos) record.query = request.target.substr(question + 1);
  for (const auto& [name, value] : request.headers) {
    if (!IsPseudoHeader(name)) record.headers.emplace_back(name, value);
  }
  record.body = std::move(body);
  record.clientPort = request.remote_port;
  return record;
}

// The entry whose key is the longest prefix of `path`, or end().
template <typename Map>
typename Map::const_iterator LongestPrefix(const Map& entries, const std::string& path) {
  auto best = entries.end();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    // Prefixes are plain text, not whole segments: "/t" also matches "/tiles". Of the keys "/t/"
    // and "/t/a/", the path "/t/a/1" gets the second.
    if (path.compare(0, it->first.size(), it->first) == 0 &&
        (best == entries.end() || it->first.size() > best->first.size())) {
      best = it;
    }
  }
  return best;
}

std::string ContentTypeOf(const std::string& file) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".png", "image/png"},          {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
      {".json", "application/json"},  {".pbf", "application/x-protobuf"},
      {".pb", "application/x-protobuf"}, {".txt", "text/plain"},
  };
  for (const auto& [extension, type] : kTypes) {
    const std::string ext(extension);
    // The match is case-sensitive, so a name ending in ".PNG" gets the default type.
    if (file.size() > ext.size() && file.compare(file.size() - ext.size(), ext.size(), ext) == 0) return type;
  }
  return "application/octet-stream";
}

// The file `relative` below `folder`, or 404 when it is missing or the name
// would leave the folder.
ScriptedResponse ServeFile(const std::string& folder, const std::string& relative) {
  std::istringstream segments(relative);
  std::string segment;
  bool empty = true;
  while (std::getline(segments, segment, '/')) {
    // Only a whole ".." segment is refused; "a..b" passes. A NUL would end the name early for stat
    // and the stream, which take C strings, so the file opened would differ from the name checked.
    if (segment == ".." || segment.find('\0') != std::string::npos) return ScriptedResponse::Status(404);
    if (!segment.empty()) empty = false;
  }
  // A name that is empty or made of slashes alone would mean the folder itself.
  if (empty) return ScriptedResponse::Status(404);
  const std::string file = folder + "/" + relative;
  struct stat info {};
  if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return ScriptedResponse::Status(404);
  std::ifstream in(file, std::ios::binary);
  ScriptedResponse response;
  response.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that stat found but that cannot be opened leaves the stream failed without end-of-file,
  // which gives the 500.
  if (!in.good() && !in.eof()) return ScriptedResponse::Status(500);
  response.headers.emplace_back("Content-Type", ContentTypeOf(file));
  // With the file's time set, ResponseWriter can answer a later If-Modified-Since with 304.
  response.lastModified = info.st_mtime;
  return response;
}

// The value of the query parameter `key`; none when it is missing.
std::optional<std::string> QueryValue(const std::string& query, const std::string& key) {
  std::istringstream pairs(query);
  std::string pair;
  while (std::getline(pairs, pair, '&')) {
    // The '=' must follow the key at once, so "x" does not match "xy=1". "x=" counts as present
    // with an empty value, a bare "x" as missing. The first match wins and is not percent-decoded.
    if (pair.size() > key.size() && pair.compare(0, key.size(), key) == 0 && pair[key.size()] == '=')
      return pair.substr(key.size() + 1);
  }
  return std::nullopt;
}

bool IsSecure(const TileServer::Options& options) {
  // TLS needs both files; with just one of them the server speaks plain HTTP.
  return !options.certificateFile.empty() && !options.privateKeyFile.empty();
}

std::unique_ptr<httplib::Server> MakeServer(const TileServer::Options& options) {
  // The HTTP library sets SIGPIPE to "ignore" as it makes a server; the
  // disposition is the host process's (a JVM checks its handler stays), and
  // the server's threads keep the signal blocked (Listen), so it is put
  // back as it was.
  struct sigaction host {};
  // A null new action only reads the disposition. If the read fails nothing is put back, as `host`
  // would not hold the real one.
  const bool saved = sigaction(SIGPIPE, nullptr, &host) == 0;
  std::unique_ptr<httplib::Server> server =
      IsSecure(options)
          ? std::make_unique<httplib::SSLServer>(options.certificateFile.c_str(), options.privateKeyFile.c_str())
          : std::make_unique<httplib::Server>();
  if (saved) sigaction(SIGPIPE, &host, nullptr);
  return server;
}

}  // namespace

// The server's state, kept at one address because the HTTP handlers, the listener thread and the
// pauses hold raw pointers to it. Member order matters, since later members are built from earlier
// ones.
class TileServer::Impl {
 public:
  // MakeServer must read m_options, not the parameter, which has been moved from by then.
  explicit Impl(Options options) : m_options(std::move(options)), m_server(MakeServer(m_options)) {}

  Options m_options;
  std::unique_ptr<httplib::Server> m_server;
  // Bound to *m_server, so it must be declared after it.
  httplib::Server& m_http = *m_server;
  std::thread m_listener;
  // Set when the accept loop returns, so that Listen does not wait forever for a loop that failed
  // to start.
  std::atomic<bool> m_listenEnded{false};
  int m_port = 0;
  bool m_started = false;
  // The outage on, and the listener that stands on the port for it.
  std::mutex m_outageMutex;
  // Both this and m_silent are guarded by m_outageMutex.
  Outage m_outage = Outage::None;
  std::unique_ptr<SilentListener> m_silent;

  // Serves on the bound socket from a thread of its own.
  void Listen() {
    // An earlier round of listening, before an outage, left this true; it must be cleared before
    // the new thread can set it.
    m_listenEnded = false;
    m_listener = std::thread([this] {
      // The library's TLS writes are OpenSSL's, which ask for no signal: a
      // write to a client gone raises SIGPIPE on the writing thread. Blocked
      // on this thread, and so on the workers it makes, such a write fails
      // with EPIPE instead, whatever the host's disposition.
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      m_http.listen_after_bind();
      m_listenEnded = true;
    });
    // stop() is ignored until the accept loop runs, so a Stop() right after
    // needs the loop up.
    while (!m_http.is_running() && !m_listenEnded) std::this_thread::yield();
  }
  // Closes the socket; the connections end as their answers do.
  void StopListening() {
    // Nothing to do when never started or already stopped, so repeated calls do no harm. The join
    // below is needed before Listen runs again: assigning to a thread that is still joinable ends
    // the process.
    if (!m_listener.joinable()) return;
    m_http.stop();
    m_listener.join();
  }

  std::mutex m_stopMutex;
  std::condition_variable m_stopCondition;
  // Set by Stop and not cleared again, so from then on Pause returns false at once.
  bool m_stopping = false;

  // Guards the tables, the log, the counts and the random generator. It is not recursive: code
  // that holds it must not call a method that locks it.
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_arrived;
  // Keyed by the exact path, while handlers, folders and headers are keyed by prefix.
  std::map<std::string, ScriptedResponse> m_routes;
  std::map<std::string, Handler> m_handlers;
  struct Folder {
    std::string path;
    std::chrono::milliseconds delayBeforeHeaders{0};
  };
  std::map<std::string, Folder> m_folders;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> m_headers;
  std::vector<RecordedRequest> m_log;
  // Requests per path, kept in step with m_log: both grow in one locked step and are cleared
  // together.
  std::map<std::string, size_t> m_counts;
  std::mt19937 m_random{std::random_device()()};  // under m_mutex

  // Waits `duration` unless the server stops first.
  bool Pause(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(m_stopMutex);
    // wait_for returns the predicate's value, so a plain time-out gives true and a stop gives
    // false. The wait releases m_stopMutex, which lets Stop set the flag.
    return !m_stopCondition.wait_for(lock, duration, [this] { return m_stopping; });
  }

  void Answer(const httplib::Request& request, std::string body, httplib::Response& response) {
    const RecordedRequest record = Record(request, std::move(body));
    {
      // Recorded before the answer is worked out, so a test can see a request while its answer is
      // still delayed.
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_counts[record.path];
      m_log.push_back(record);
    }
    m_arrived.notify_all();
    // Resolve and RandomDelay lock m_mutex themselves, so they must run outside the locked blocks.
    ScriptedResponse script = Resolve(record);
    script.delayBeforeHeaders += RandomDelay();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Only the longest matching prefix adds its headers, to a 404 as well. They go after the
      // script's own, so a Content-Type among them wins in TakeContentType.
      const auto headers = LongestPrefix(m_headers, record.path);
      if (headers != m_headers.end())
        script.headers.insert(script.headers.end(), headers->second.begin(), headers->second.end());
    }
    ResponseWriter([this](std::chrono::milliseconds d) { return Pause(d); }).Write(script, record, request, response);
  }

  std::chrono::milliseconds RandomDelay() {
    const long most = static_cast<long>(m_options.randomDelay.count());
    // Zero or less turns the random delay off; otherwise both ends, 0 and `most`, can come up.
    if (most <= 0) return std::chrono::milliseconds(0);
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::chrono::milliseconds(std::uniform_int_distribution<long>(0, most)(m_random));
  }

  // Picks the answer: an exact route first, then the longest handler prefix, then the longest
  // folder prefix, else 404. A handler beats a folder even when the folder's prefix is longer:
  // with a handler at "/" the folder "/tiles/" is not reached. The entry is copied out under the
  // lock.
  ScriptedResponse Resolve(const RecordedRequest& record) {
    Handler handler;
    Folder folder;
    std::string relative;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const auto route = m_routes.find(record.path);
      if (route != m_routes.end()) return route->second;
      const auto handlerEntry = LongestPrefix(m_handlers, record.path);
      const auto folderEntry = LongestPrefix(m_folders, record.path);
      if (handlerEntry != m_handlers.end()) {
        handler = handlerEntry->second;
      } else if (folderEntry != m_folders.end()) {
        folder = folderEntry->second;
        // Under the prefix "/tiles/", the path "/tiles/3/1.png" becomes "3/1.png".
        relative = record.path.substr(folderEntry->first.size());
      } else {
        return ScriptedResponse::Status(404);
      }
    }
    // Called without m_mutex, so a handler may itself set routes or read the log, and a slow one
    // does not hold up other requests. An entry with an empty function goes on to ServeFile with
    // an empty name, which gives 404.
    if (handler) return handler(record);
    ScriptedResponse file = ServeFile(folder.path, relative);
    file.delayBeforeHeaders = folder.delayBeforeHeaders;
    return file;
  }
};

TileServer::TileServer() : TileServer(Options()) {}

// Sets the limits and registers the handlers, but opens no port; Start does that. The handlers
// capture the raw Impl pointer, which holds because Impl owns the server that stores them.
TileServer::TileServer(Options options) : m_impl(std::make_unique<Impl>(std::move(options))) {
  httplib::Server& http = m_impl->m_http;
  const size_t threads = m_impl->m_options.workerThreads;
  // The library calls this each time it starts to listen and owns the pool it gets, so listening
  // again after an outage has fresh threads.
  http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // The library closes a kept-alive connection after this many requests; the high limit keeps such
  // closes out of tests that count connections by client port.
  http.set_keep_alive_max_count(100000);
  http.set_keep_alive_timeout(m_impl->m_options.keepAliveSeconds);
  // A client busy elsewhere (a loaded test machine) must not see its body cut
  // short by the library's 5 s send timeout.
  http.set_write_timeout(60, 0);
  // Headers and body leave in separate writes; without this the body waits
  // for the client's delayed acknowledgement.
  http.set_tcp_nodelay(true);
  const httplib::Server::Handler answer = [impl = m_impl.get()](const httplib::Request& request,
                                                                 httplib::Response& response) {
    impl->Answer(request, request.body, response);
  };
  // Bodies are read here rather than by the HTTP library, which would refuse
  // form-encoded ones above 8 KiB (libcurl's default POST type).
  const httplib::Server::HandlerWithContentReader answerWithBody =
      [impl = m_impl.get()](const httplib::Request& request, httplib::Response& response,
                            const httplib::ContentReader& reader) {
        // The body arrives in pieces; returning true asks for the next one.
        std::string body;
        reader([&body](const char* data, size_t length) {
          body.append(data, length);
          return true;
        });
        impl->Answer(request, std::move(body), response);
      };
  const std::string any = ".*";
  // The library sends HEAD requests to the Get handlers too.
  http.Get(any, answer).Options(any, answer);
  http.Post(any, answerWithBody).Put(any, answerWithBody).Patch(any, answerWithBody).Delete(any, answerWithBody);
}

TileServer::~TileServer() { Stop(); }

bool TileServer::Start() {
  Impl& impl = *m_impl;
  // Only one Start can succeed, as m_started stays true after Stop. A TLS server whose certificate
  // or key did not load is not valid.
  if (impl.m_started || !impl.m_http.is_valid()) return false;
  const Options& options = impl.m_options;
  impl.m_port = options.port == 0 ? impl.m_http.bind_to_any_port(options.host)
                                  : (impl.m_http.bind_to_port(options.host, options.port) ? options.port : -1);
  // Both ways of binding report failure as a value below 1. The port goes back to 0 and m_started
  // stays false, so Start may be tried again.
  if (impl.m_port <= 0) {
    impl.m_port = 0;
    return false;
  }
  impl.m_started = true;
  impl.Listen();
  return true;
}

bool TileServer::SetOutage(Outage outage) {
  Impl& impl = *m_impl;
  std::lock_guard<std::mutex> lock(impl.m_outageMutex);
  if (!impl.m_started) return false;
  if (outage == impl.m_outage) return true;
  {
    std::lock_guard<std::mutex> stopLock(impl.m_stopMutex);
    // Stop sets the flag before it takes m_outageMutex. So either the flag is seen here, or Stop
    // waits for this call and then takes down what it set up.
    if (impl.m_stopping) return false;
  }
  // Whatever holds the port must let go before anything else binds it. StopListening waits for the
  // answers under way, scripted delays included, since only Stop cuts those short.
  impl.m_silent.reset();
  impl.StopListening();
  impl.m_outage = outage;
  switch (outage) {
    case Outage::None:
      // Binds the port Start got, not the one in the options, which may be 0; the URLs handed out
      // stay valid.
      if (!impl.m_http.bind_to_port(impl.m_options.host, impl.m_port)) return false;
      impl.Listen();
      return true;
    case Outage::Refused:
      // With no listener on the port, the system itself refuses connections.
      return true;
    case Outage::Hanging:
    case Outage::Dropping:
      impl.m_silent = std::make_unique<SilentListener>(
          impl.m_port, outage == Outage::Hanging ? SilentListener::Mode::Hold : SilentListener::Mode::Drop);
      return impl.m_silent->Listening();
  }
  return false;
}

void TileServer::Stop() {
  Impl& impl = *m_impl;
  {
    std::lock_guard<std::mutex> lock(impl.m_stopMutex);
    // The flag comes before the join in StopListening: a worker in a long Pause would otherwise
    // hold it up for the whole delay. m_stopMutex is released first, as the woken workers need it.
    impl.m_stopping = true;
  }
  impl.m_stopCondition.notify_all();
  std::lock_guard<std::mutex> lock(impl.m_outageMutex);
  impl.StopListening();
  // A second call finds nothing left to end, so the destructor may follow an explicit Stop.
  impl.m_silent.reset();
}

bool TileServer::WaitForUnanswered(size_t count, std::chrono::milliseconds timeout) const {
  Impl& impl = *m_impl;
  // Held for the whole wait, so that SetOutage cannot destroy the listener meanwhile; SetOutage
  // and Stop may therefore block for up to `timeout`. Without a silent listener, as under
  // Outage::Refused, the result is false at once.
  std::lock_guard<std::mutex> lock(impl.m_outageMutex);
  return impl.m_silent && impl.m_silent->WaitForConnections(count, timeout);
}

size_t TileServer::Unanswered() const {
  Impl& impl = *m_impl;
  std::lock_guard<std::mutex> lock(impl.m_outageMutex);
  // Each hanging or dropping outage makes a new listener, so the count starts at 0 with it.
  return impl.m_silent ? impl.m_silent->Connections() : 0;
}

// 0 until Start succeeds, so the URLs below are of use only after that; the port stays the same
// through outages and after Stop.
int TileServer::Port() const { return m_impl->m_port; }

const std::string& TileServer::Host() const { return m_impl->m_options.host; }

std::string TileServer::BaseUrl() const {
  return std::string(IsSecure(m_impl->m_options) ? "https://" : "http://") + Host() + ":" + std::to_string(Port());
}

std::string TileServer::Url(const std::string& path) const { return BaseUrl() + path; }

void TileServer::SetRoute(const std::string& path, ScriptedResponse response) {
  std::lock_guard<std::mutex> lock(m_impl->m_mutex);
  // Replaces an earlier route for the path. The path is compared without its query, so one route
  // answers every query.
  m_impl->m_routes[path] = std::move(response);
}

void TileServer::SetHandler(const std::string& pathPrefix, Handler handler) {
  std::lock_guard<std::mutex> lock(m_impl->m_mutex);
  m_impl->m_handlers[pathPrefix] = std::move(handler);
}

void TileServer::ServeFolder(const std::string& pathPrefix, const std::string& folder,
                             std::chrono::milliseconds delayBeforeHeaders) {
  std::lock_guard<std::mutex> lock(m_impl->m_mutex);
  m_impl->m_folders[pathPrefix] = {folder, delayBeforeHeaders};
}

// Maps query values to a file name in the order of `keys`: with keys z, x, y the query
// "x=3&z=5&y=7" names "5/3/7". As a handler, it also answers longer paths that begin with `path`.
// The lambda copies folder and keys because it outlives this call.
void TileServer::ServeQueryFolder(const std::string& path, const std::string& folder,
                                  const std::vector<std::string>& keys) {
  SetHandler(path, [folder, keys](const RecordedRequest& request) {
    std::string relative;
    for (const std::string& key : keys) {
      const std::optional<std::string> value = QueryValue(request.query, key);
      if (!value) return ScriptedResponse::Status(404);
      // Values go in as sent, escapes included. One that holds a '/' adds segments, which
      // ServeFile checks.
      relative += (relative.empty() ? "" : "/") + *value;
    }
    return ServeFile(folder, relative);
  });
}

void TileServer::SetHeaders(const std::string& pathPrefix, std::vector<std::pair<std::string, std::string>> headers) {
  std::lock_guard<std::mutex> lock(m_impl->m_mutex);
  m_impl->m_headers[pathPrefix] = std::move(headers);
}

void TileServer::ClearRoutes() {
  // One lock for all four tables, so no request sees them half cleared; answers already resolved
  // keep their copies.
  std::lock_guard<std::mutex> lock(m_impl->m_mutex);
  m_impl->m_headers.clear();
  m_impl->m_routes.clear();
  m_impl->m_handlers.clear();
  m_impl->m_folders.clear();
}

std::vector<RecordedRequest> TileServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_impl->m_mutex);
  // Returns a copy, since workers may append to the log as soon as the lock is released.
  return m_impl->m_log;
}

std::vector<RecordedRequest> TileServer::Requests(const std::string& path) const {
  std::vector<RecordedRequest> matching;
  std::lock_guard<std::mutex> lock(m_impl->m_mutex);
  std::copy_if(m_impl->m_log.begin(), m_impl->m_log.end(), std::back_inserter(matching),
               [&path](const RecordedRequest& request) { return request.path == path; });
  return matching;
}

size_t TileServer::Count(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_impl->m_mutex);
  const auto found = m_impl->m_counts.find(path);
  return found == m_impl->m_counts.end() ? 0 : found->second;
}

bool TileServer::WaitForRequests(const std::string& path, size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_impl->m_mutex);
  // The wait releases m_mutex, so Answer can record requests and notify. The count includes
  // requests that came before this call, back to the last ClearLog.
  return m_impl->m_arrived.wait_for(lock, timeout, [&] {
    const auto found = m_impl->m_counts.find(path);
    return found != m_impl->m_counts.end() && found->second >= count;
  });
}

void TileServer::ClearLog() {
  std::lock_guard<std::mutex> lock(m_impl->m_mutex);
  m_impl->m_log.clear();
  m_impl->m_counts.clear();
}

void TileServer::Reset() {
  // Each call takes m_mutex by itself, so a request that arrives between them finds no routes and
  // is then cleared from the log. The port, the options and an outage stay as they are.
  ClearRoutes();
  ClearLog();
}

}  // namespace Tools
}  // namespace Kx
