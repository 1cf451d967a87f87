#pragma once
// A real small disk for a test: a tmpfs of a given size mounted on a test's
// folder in a forked child (its own mount namespace), with the body run
// there. Root may mount one; another user may as the owner of a user
// namespace of its own, where the system allows that.
#include <functional>
#include <optional>
#include <string>

#include "support/TempDir.h"

namespace Kx {
namespace Test {

// The report of OnATmpfs where no tmpfs can be mounted: the test says so
// and is skipped.
extern const char kCannotMountTmpfs[];

// Mounts a tmpfs of `size` ("2m") on `dir` in a child process and runs
// `body` there: its report, or kCannotMountTmpfs.
std::optional<std::string> OnATmpfs(const TempDir& dir, const std::string& size,
                                    const std::function<std::string()>& body);

// Makes the tmpfs mounted on `dir` (in OnATmpfs) read-only, or writable
// again: whether it could. Only the mount's own flag changes, as when the
// system takes a disk's writes away, so the files stay as they are.
bool SetTmpfsReadOnly(const TempDir& dir, bool readOnly);

// Fills the disk of `folder` with a file of that name until the disk has no
// room left: whether it did.
bool FillDisk(const std::string& file);

}  // namespace Test
}  // namespace Kx
