/*
 * Turns a request's name into a path, reads that file whole and sets the request's bytes and
 * result. Synchronous and queued requests both end in ReadFile, so they pass the same checks in
 * the same order: name, path, kind of file, size, count of bytes read. The first check that fails
 * sets the result and ends the read. Pool threads share only the constant translator and the
 * atomic dev-mode flag, so no lock is taken here.
 */
#include "GenericProxy/Network/KxFileResourceProxy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "GenericProxy/Network/KxResourcePool.h"
#include "RenderEngine/Proxy/IKxMapResourceData.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxFileResourceProxy");

class KxFileResourceProxy::Pool
    : public KxResourcePool<boost::threadpool::wait_for_all_tasks> {
 public:
  using thread_pool::thread_pool;
};

namespace {

// An open file descriptor, closed when it goes.
class FileHandle {
 public:
  // Without waiting: a named pipe would hold the open until a writer came.
  // The flag changes nothing for the regular files that are read.
  explicit FileHandle(const std::string& path) {
    // A signal can break off open() with EINTR, so the call is repeated; after any other error
    // m_fd stays negative and the destructor closes nothing.
    do {
      m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (m_fd < 0 && errno == EINTR);
  }
  ~FileHandle() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int fd() const { return m_fd; }

 private:
  int m_fd = -1;
};

// Reads up to `size` bytes; the count read.
size_t ReadAll(int fd, unsigned char* buffer, size_t size) {
  // read() may give fewer bytes than asked, so the loop goes on from `done`. End of file and
  // errors both stop it short: for a size of 10, reads of 6 and then 0 return 6, which ReadFile
  // takes as a failure.
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, buffer + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace

std::shared_ptr<KxFileResourceProxy> KxFileResourceProxy::Create(unsigned int threadCount, Translator translator) {
  return std::shared_ptr<KxFileResourceProxy>(new KxFileResourceProxy(threadCount, std::move(translator)));
}

KxFileResourceProxy::KxFileResourceProxy(unsigned int threadCount, Translator translator)
    : m_pool(std::make_unique<Pool>(threadCount)), m_translator(std::move(translator)) {}

KxFileResourceProxy::~KxFileResourceProxy() {
  // Tasks call back into this object: none may run after this.
  m_pool->clear();
  // The pool's policy waits for all tasks, so without the clear() above it would first run the
  // whole queue. The wait must happen here: m_translator is declared after m_pool and would
  // otherwise be destroyed first, while running reads still call it.
  m_pool.reset();
}

bool KxFileResourceProxy::RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>& data) {
  return ReadFile(data);
}

void KxFileResourceProxy::RequestResource(const std::shared_ptr<IKxMapResourceData>& data, unsigned int priority) {
  if (!data) return;
  // The task shares ownership of the request but holds a bare `this`, which the destructor keeps
  // valid by waiting for the pool.
  m_pool->schedule(boost::threadpool::prio_task_func(priority, [this, data] { ReadFile(data); }));
}

void KxFileResourceProxy::CancelRequest(const std::shared_ptr<IKxMapResourceData>&) {}

void KxFileResourceProxy::SetDevMode(bool devMode) { m_devMode = devMode; }

std::optional<std::string> KxFileResourceProxy::Translate(const std::string& name) const {
  if (!m_translator) return name;
  std::string path = m_translator(name);
  // An empty or unchanged answer counts as no match, so GetResourcePath goes on to its next
  // choice.
  if (path.empty() || path == name) return std::nullopt;
  return path;
}

// In dev mode "a/b/c.png" is tried as "c.png", then by its full name, and is last taken raw.
// Without a translator the first try already answers, with "c.png" itself.
std::string KxFileResourceProxy::GetResourcePath(const std::shared_ptr<IKxMapResourceData>& data) const {
  if (!data) return std::string();
  const std::string& name = data->GetResourceName();
  if (m_devMode) {
    const size_t slash = name.rfind('/');
    const std::string stripped = slash == std::string::npos ? name : name.substr(slash + 1);
    if (const std::optional<std::string> path = Translate(stripped)) {
      KX_LOG(s_topic, LogLevel_Info) << "resource path (stripped and translated): " << *path;
      return *path;
    }
    KX_LOG(s_topic, LogLevel_Info) << "no resource at (stripped and translated): " << stripped;
  }
  if (const std::optional<std::string> path = Translate(name)) {
    KX_LOG(s_topic, LogLevel_Info) << "resource path (translated): " << *path;
    return *path;
  }
  KX_LOG(s_topic, LogLevel_Info) << "resource path (raw): " << name;
  return name;
}

bool KxFileResourceProxy::ReadFile(const std::shared_ptr<IKxMapResourceData>& data) {
  if (!data) return false;
  // Names reach here from the host (textures, models): none may leave the
  // resource folder.
  if (!KxMapConfigData::IsSafeResourceName(data->GetResourceName(), "resource name")) {
    data->SetRequestResult(eKxMapRequestResult_NotFound);
    return false;
  }
  const std::string path = GetResourcePath(data);
  if (path.empty()) {
    KX_LOG(s_topic, LogLevel_Warning) << "Failed to get resource path for resource: \"" << path << "\"";
    data->SetRequestResult(eKxMapRequestResult_NotFound);
    return false;
  }
  const FileHandle file(path);
  struct stat info {};
  // The open descriptor is asked, not the path, so the kind and size belong to the very file that
  // is read even if the path is replaced meanwhile.
  if (file.fd() < 0 || ::fstat(file.fd(), &info) != 0) {
    KX_LOG(s_topic, LogLevel_Warning) << "Failed to open resource file: " << path;
    data->SetRequestResult(eKxMapRequestResult_NotFound);
    return false;
  }
  // Only a regular file has a size to read; a folder, a pipe or a device is
  // absent.
  if (!S_ISREG(info.st_mode)) {
    KX_LOG(s_topic, LogLevel_Warning) << "Failed to open resource file: " << path << ": not a regular file";
    data->SetRequestResult(eKxMapRequestResult_NotFound);
    return false;
  }
  // A resource's length is 32 bits.
  if (info.st_size <= 0 || static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
    KX_LOG(s_topic, LogLevel_Warning) << "Failed to load resource file: " << path;
    data->SetRequestResult(eKxMapRequestResult_Fail);
    return false;
  }
  const auto size = static_cast<uint32_t>(info.st_size);
  KxMapResource resource;
  resource.data.reset(new unsigned char[size]);
  // A file that shrank since its size was taken reads short.
  if (ReadAll(file.fd(), resource.data.get(), size) != size) {
    KX_LOG(s_topic, LogLevel_Warning) << "Failed to load resource file: " << path;
    data->SetRequestResult(eKxMapRequestResult_Fail);
    return false;
  }
  KX_LOG(s_topic, LogLevel_Info) << "Loaded file resource: " << path;
  resource.size = resource.length = size;
  // The bytes go in before the result, so that code acting on Complete finds them in place.
  data->SetResource(resource);
  data->SetRequestResult(eKxMapRequestResult_Complete);
  return true;
}
