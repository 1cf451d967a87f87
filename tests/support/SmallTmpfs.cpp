/*
 * Runs a test's body in a forked child that has a mount namespace of its own with a tmpfs in it,
 * and hands the body's report back to the parent as a message. The mount is seen inside that
 * child, so a body that changes or fills the disk must do so there.
 */
#include "support/SmallTmpfs.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "support/ForkedChild.h"
#include "support/TimeLimit.h"

namespace Kx {
namespace Test {

const char kCannotMountTmpfs[] = "no tmpfs can be mounted here (needs root or a user namespace of its own)";

std::optional<std::string> OnATmpfs(const TempDir& dir, const std::string& size,
                                    const std::function<std::string()>& body) {
  // The exit code by which the parent tells a failed mount from a body that ran.
  constexpr int kNoMount = 77;
  ForkedChild child([&](ForkedChild::Channel& parent) {
    // Read before unshare: in a new user namespace without maps these calls give the overflow ids.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid != 0) {
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kNoMount;
      // Without privileges the kernel accepts a gid_map only once setgroups is denied. User 1000
      // then writes "0 1000 1" and is root inside the namespace, which mount needs.
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    } else if (unshare(CLONE_NEWNS) != 0) {
      return kNoMount;
    }
    // Private propagation comes first, or the tmpfs could spread to the parent's namespace through
    // a shared mount.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.Path().c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      return kNoMount;
    }
    parent.Send(body());
    umount(dir.Path().c_str());
    return 0;
  });
  using namespace std::chrono_literals;
  const std::optional<std::string> report = child.Messages().Receive(TimeLimit(120s));
  const std::optional<int> code = child.Wait(TimeLimit(10s));
  if (code == kNoMount) return std::string(kCannotMountTmpfs);
  EXPECT_EQ(code, 0);
  return report;
}

bool SetTmpfsReadOnly(const TempDir& dir, bool readOnly) {
  return mount(nullptr, dir.Path().c_str(), nullptr, MS_REMOUNT | MS_BIND | (readOnly ? MS_RDONLY : 0), nullptr) ==
         0;
}

bool FillDisk(const std::string& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::vector<char> block(4096, 'x');
  for (;;) {
    // A short write counts as progress; the next call then meets ENOSPC.
    const ssize_t wrote = ::write(fd, block.data(), block.size());
    if (wrote > 0) continue;
    // Taken before close, which may change errno.
    const bool full = wrote < 0 && errno == ENOSPC;
    ::close(fd);
    return full;
  }
}

}  // namespace Test
}  // namespace Kx
