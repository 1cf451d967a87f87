#include "foundation/SimpleFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "foundation/DirectoryStd.h"

namespace Kx {
namespace Foundation {
namespace SimpleFileSystem {

namespace {

// Directory paths here usually end in "/", but lstat("link/") follows the
// link: a link is only seen as one when named without the slashes.
std::string WithoutTrailingSlashes(const std::string& path) {
  const std::string::size_type last = path.find_last_not_of('/');
  if (last == std::string::npos) return path.empty() ? path : "/";
  return path.substr(0, last + 1);
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(WithoutTrailingSlashes(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A real directory, not a link to one.
bool IsOwnDirectory(const std::string& path) {
  struct stat st;
  return ::lstat(WithoutTrailingSlashes(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// False on any read or write error, so a truncated copy is never a success.
bool CopyBytes(int in, int out) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(out, buffer.data(), static_cast<size_t>(got))) return false;
  }
}

// Recreates the link at `from` as a link at `to` with the same target text.
int CopyLink(const std::string& from, const std::string& to) {
  std::vector<char> target(4096);
  for (;;) {
    const ssize_t size = ::readlink(from.c_str(), target.data(), target.size());
    if (size < 0) return FileResult_Failure;
    if (static_cast<size_t>(size) < target.size()) {
      const std::string text(target.data(), static_cast<size_t>(size));
      return ::symlink(text.c_str(), to.c_str()) == 0 ? FileResult_Success : FileResult_Failure;
    }
    target.resize(target.size() * 2);
  }
}

// Deletes everything below `dir` (ending in "/") and then `dir` itself, never
// following a link. Keeps going after a failed removal; false if any failed.
bool DeleteTree(const std::string& dir) {
  bool ok = true;
  {
    DirectoryStd reader(dir);
    while (reader.ReadNext()) {
      const std::string name = reader.GetCurrentName();
      if (name.empty()) continue;
      const std::string entry = dir + name;
      if (IsOwnDirectory(entry)) {
        ok = DeleteTree(entry + "/") && ok;
      } else {
        // Gone already is as good as removed.
        ok = RemoveFile(entry) != FileResult_Failure && ok;
      }
    }
  }
  return ::rmdir(dir.c_str()) == 0 && ok;
}

}  // namespace

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int RemoveFile(const std::string& path) {
  if (std::remove(path.c_str()) == 0) return FileResult_Success;
  return errno == ENOENT ? FileResult_NoSuchFile : FileResult_Failure;
}

int Rename(const std::string& from, const std::string& to) {
  // One step that refuses an existing destination, so no other writer can
  // slip a file in between a check and the rename.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return FileResult_Success;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return FileResult_Failure;
  // File systems without a no-replace rename: link() refuses an existing name
  // too (and refuses directories, which then fail).
  if (::link(from.c_str(), to.c_str()) != 0) return FileResult_Failure;
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());
    return FileResult_Failure;
  }
  return FileResult_Success;
}

int MakeDirectory(const std::string& path) {
  if (path.empty() || IsDirectory(path)) return FileResult_CannotMakeDirectory;
  // Backslashes as slashes, and a trailing slash so the last level is walked too.
  const std::string full = ConcatenatePath(path, std::string());
  for (std::string::size_type slash = full.find('/', 1); slash != std::string::npos;
       slash = full.find('/', slash + 1)) {
    const std::string prefix = full.substr(0, slash + 1);
    if (!IsDirectory(prefix) && ::mkdir(prefix.c_str(), S_IRWXU) != 0) {
      return FileResult_CannotMakeDirectory;
    }
  }
  return IsDirectory(full) ? FileResult_Success : FileResult_CannotMakeDirectory;
}

int FileCopy(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FileResult_Failure;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    ::close(in);
    return FileResult_Failure;
  }
  bool ok = CopyBytes(in, out);
  // A deferred write error shows only at close.
  ok = ::close(out) == 0 && ok;
  ::close(in);
  return ok ? FileResult_Success : FileResult_Failure;
}

int CopyDirectory(const std::string& from, const std::string& to) {
  if (!IsDirectory(from)) return FileResult_NotADirectory;
  if (to.find(from) != std::string::npos) return FileResult_CannotMakeDirectory;
  // A link to a directory is copied as the link, as inside the tree.
  if (IsLink(from)) return CopyLink(WithoutTrailingSlashes(from), WithoutTrailingSlashes(to));
  if (!IsDirectory(to)) {
    const int made = MakeDirectory(to);
    if (made != FileResult_Success) return made;
  }
  DirectoryStd reader(from);
  while (reader.ReadNext()) {
    const std::string name = reader.GetCurrentName();
    if (name.empty()) continue;
    const std::string source = ConcatenatePath(from, name);
    const std::string target = ConcatenatePath(to, name);
    int result;
    if (IsOwnDirectory(source)) {
      result = CopyDirectory(source, target);
    } else if (IsLink(source) && IsDirectory(source)) {
      // Following it could copy a tree outside `from`, or loop forever.
      result = CopyLink(source, target);
    } else {
      result = FileCopy(source, target);
    }
    if (result != FileResult_Success) return result;
  }
  return FileResult_Success;
}

int DeleteDirectory(const std::string& path) {
  if (!IsDirectory(path)) return FileResult_NotADirectory;
  // A link to a directory: remove the link, never what it points to.
  if (IsLink(path)) {
    return ::unlink(WithoutTrailingSlashes(path).c_str()) == 0 ? FileResult_Success : FileResult_Failure;
  }
  const std::string dir = path.back() == '/' ? path : path + "/";
  return DeleteTree(dir) ? FileResult_Success : FileResult_Failure;
}

std::uint64_t GetFreeDiskSpace(const std::string& path) {
  struct statfs fs;
  if (::statfs(path.c_str(), &fs) != 0) return 0;
  return static_cast<std::uint64_t>(fs.f_bsize) * static_cast<std::uint64_t>(fs.f_bfree);
}

}  // namespace SimpleFileSystem
}  // namespace Foundation
}  // namespace Kx
