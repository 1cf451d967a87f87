/*
 * Runs the SimpleFileSystem functions on real files in a temporary folder and checks both the
 * result code and what is left on disk. Many tests build a small tree with MakeTree, add links or
 * a second folder outside it, call a function, then look at the disk with helpers that can see a
 * link itself. The recurring rules are that a rename replaces nothing that exists, and that links
 * to folders are not walked into.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/SimpleFileSystem.h"
#include "support/TempDir.h"

namespace SFS = Kx::Foundation::SimpleFileSystem;
using Kx::Test::TempDir;

namespace {

// lstat does not follow links, so a link counts as existing even when its target is gone.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Follows links and keeps the permission bits without the file type; 0 also stands for a failed
// stat.
mode_t Mode(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Makes one file impossible to remove, even for root, while it lives: the
// immutable flag where the file system has one, else a read-only folder.
class Undeletable {
 public:
  Undeletable(const std::string& folder, const std::string& file) : m_folder(folder), m_file(file) {
    // The flag comes first because it also binds root. A folder without write permission does not
    // stop root, so that fallback is tried for other users alone.
    m_immutable = SetImmutable(true);
    if (!m_immutable && ::geteuid() != 0) m_readOnly = ::chmod(folder.c_str(), 0500) == 0;
  }
  // Undoes whichever step took effect, so that the tree can be removed afterwards; 0700 is the
  // mode MakeTree gives its folders.
  ~Undeletable() {
    if (m_immutable) SetImmutable(false);
    if (m_readOnly) ::chmod(m_folder.c_str(), 0700);
  }
  // False when neither means worked, in which case the file can be deleted as usual and a test has
  // to skip.
  bool Active() const { return m_immutable || m_readOnly; }

 private:
  bool SetImmutable(bool on) {
    // Read-only access is enough for the flag calls, and an immutable file could not be opened for
    // writing when the flag has to come off.
    const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      // Changes one bit of the flags just read, so the file's other attributes stay.
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::string m_folder;
  std::string m_file;
  bool m_immutable = false;
  bool m_readOnly = false;
};

class SimpleFileSystemTest : public ::testing::Test {
 protected:
  // tree/a.txt, tree/sub/b.txt, tree/sub/deep/c.txt
  void MakeTree() {
    // mkdir makes one level per call, so parents come before children.
    ASSERT_EQ(::mkdir((tmp / "tree").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((tmp / "tree/sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((tmp / "tree/sub/deep").c_str(), 0700), 0);
    tmp.WriteFile("tree/a.txt", "alpha");
    tmp.WriteFile("tree/sub/b.txt", "beta");
    tmp.WriteFile("tree/sub/deep/c.txt", "gamma");
  }
  // outside/keep.txt, a folder no operation inside tree/ may touch.
  void MakeOutside() {
    ASSERT_EQ(::mkdir((tmp / "outside").c_str(), 0700), 0);
    tmp.WriteFile("outside/keep.txt", "keep");
  }

  TempDir tmp;
};

}  // namespace

TEST_F(SimpleFileSystemTest, IsDirectoryFollowsLinks) {
  MakeTree();
  ASSERT_EQ(::symlink((tmp / "tree").c_str(), (tmp / "link").c_str()), 0);
  EXPECT_TRUE(SFS::IsDirectory(tmp / "tree"));
  EXPECT_TRUE(SFS::IsDirectory(tmp / "link"));
  EXPECT_FALSE(SFS::IsDirectory(tmp / "tree/a.txt"));
  EXPECT_FALSE(SFS::IsDirectory(tmp / "missing"));
}

TEST_F(SimpleFileSystemTest, RemoveFileReportsWhatHappened) {
  MakeTree();
  ASSERT_EQ(::mkdir((tmp / "empty").c_str(), 0700), 0);
  EXPECT_EQ(SFS::RemoveFile(tmp / "tree/a.txt"), SFS::FileResult_Success);
  EXPECT_FALSE(Exists(tmp / "tree/a.txt"));
  EXPECT_EQ(SFS::RemoveFile(tmp / "tree/a.txt"), SFS::FileResult_NoSuchFile);
  // An empty folder is removed like a file; a folder with content is refused and keeps it.
  EXPECT_EQ(SFS::RemoveFile(tmp / "empty"), SFS::FileResult_Success);
  EXPECT_EQ(SFS::RemoveFile(tmp / "tree/sub"), SFS::FileResult_Failure);  // not empty
  EXPECT_TRUE(Exists(tmp / "tree/sub/b.txt"));
}

TEST_F(SimpleFileSystemTest, RenameNeverReplacesAnExistingDestination) {
  tmp.WriteFile("from", "new");
  tmp.WriteFile("to", "old");
  ASSERT_EQ(::mkdir((tmp / "dir").c_str(), 0700), 0);

  // A plain POSIX rename() would replace the file at the destination, so both contents are checked
  // afterwards.
  EXPECT_EQ(SFS::Rename(tmp / "from", tmp / "to"), SFS::FileResult_Failure);
  EXPECT_EQ(tmp.ReadFile("from"), "new");
  EXPECT_EQ(tmp.ReadFile("to"), "old");
  EXPECT_EQ(SFS::Rename(tmp / "from", tmp / "dir"), SFS::FileResult_Failure);
  EXPECT_TRUE(Exists(tmp / "from"));
  // A missing source is a plain Failure here, while RemoveFile has its own NoSuchFile for it.
  EXPECT_EQ(SFS::Rename(tmp / "missing", tmp / "fresh"), SFS::FileResult_Failure);

  EXPECT_EQ(SFS::Rename(tmp / "from", tmp / "fresh"), SFS::FileResult_Success);
  EXPECT_FALSE(Exists(tmp / "from"));
  EXPECT_EQ(tmp.ReadFile("fresh"), "new");
}

TEST_F(SimpleFileSystemTest, RacingRenamesOntoOneNameLetExactlyOneWin) {
  // A check-then-rename lets several writers pass the check and replace each
  // other's file; only one rename may take the name.
  constexpr int kWriters = 8;
  for (int round = 0; round < 20; ++round) {
    const std::string target = tmp / ("target" + std::to_string(round));
    // The last round's winner moved its source away, so all eight are written anew.
    for (int i = 0; i < kWriters; ++i) tmp.WriteFile("src" + std::to_string(i), std::to_string(i));
    std::atomic<bool> go{false};
    std::atomic<int> wins{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
      // i is captured by value because the loop changes it while earlier threads still run.
      writers.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        if (SFS::Rename(tmp / ("src" + std::to_string(i)), target) == SFS::FileResult_Success) ++wins;
      });
    }
    // Lets the spinning threads go together, so that their renames overlap.
    go = true;
    for (std::thread& t : writers) t.join();
    ASSERT_EQ(wins.load(), 1) << "round " << round;
    int left = 0;
    // A losing rename must leave its source in place: eight writers and one win leave seven files.
    for (int i = 0; i < kWriters; ++i) left += Exists(tmp / ("src" + std::to_string(i))) ? 1 : 0;
    EXPECT_EQ(left, kWriters - 1);
  }
}

TEST_F(SimpleFileSystemTest, MakeDirectoryMakesEveryMissingLevel) {
  ASSERT_EQ(::mkdir((tmp / "a").c_str(), 0755), 0);
  EXPECT_EQ(SFS::MakeDirectory(tmp / "a/b/c"), SFS::FileResult_Success);
  EXPECT_EQ(Mode(tmp / "a/b"), 0700u);
  EXPECT_EQ(Mode(tmp / "a/b/c"), 0700u);
  EXPECT_EQ(Mode(tmp / "a"), 0755u);  // an existing level is left as it was

  // Backslashes count as separators and a trailing one adds no level, so this makes x and x/y.
  EXPECT_EQ(SFS::MakeDirectory(tmp.Path() + "\\x\\y\\"), SFS::FileResult_Success);
  EXPECT_TRUE(SFS::IsDirectory(tmp / "x/y"));
}

TEST_F(SimpleFileSystemTest, MakeDirectoryRefusals) {
  tmp.WriteFile("file", "");
  EXPECT_EQ(SFS::MakeDirectory(""), SFS::FileResult_CannotMakeDirectory);
  // A folder that already exists is refused too, so this result does not mean that the folder is
  // absent.
  EXPECT_EQ(SFS::MakeDirectory(tmp.Path()), SFS::FileResult_CannotMakeDirectory);
  EXPECT_EQ(SFS::MakeDirectory(tmp / "file"), SFS::FileResult_CannotMakeDirectory);
  // A level blocked by a file stops the walk; the levels above stay made.
  EXPECT_EQ(SFS::MakeDirectory(tmp / "made/file2/x"), SFS::FileResult_Success);
  tmp.WriteFile("made/blocker", "");
  EXPECT_EQ(SFS::MakeDirectory(tmp / "made/blocker/x/y"), SFS::FileResult_CannotMakeDirectory);
  EXPECT_FALSE(Exists(tmp / "made/blocker/x"));
}

TEST_F(SimpleFileSystemTest, FileCopyCopiesEveryByte) {
  std::string content;
  // Gives a spread of byte values, zero included: i = 0 gives 0x00, and i = 1 gives 7919 >> 3 =
  // 989, low byte 0xDD. A copy that stopped at a zero byte or changed high bytes would differ.
  for (unsigned i = 0; i < 300000; ++i) content.push_back(static_cast<char>((i * 7919u) >> 3));
  tmp.WriteFile("big", content);
  tmp.WriteFile("small", "x");
  tmp.WriteFile("stale", "a longer old content");

  EXPECT_EQ(SFS::FileCopy(tmp / "big", tmp / "copy"), SFS::FileResult_Success);
  EXPECT_EQ(tmp.ReadFile("copy"), content);
  // stale holds 20 bytes; writing x over it without truncating would leave "x longer old content".
  EXPECT_EQ(SFS::FileCopy(tmp / "small", tmp / "stale"), SFS::FileResult_Success);
  EXPECT_EQ(tmp.ReadFile("stale"), "x");  // truncated, not overlaid
}

TEST_F(SimpleFileSystemTest, FileCopyReportsEveryFailure) {
  tmp.WriteFile("src", "data");
  ASSERT_EQ(::mkdir((tmp / "dir").c_str(), 0700), 0);
  // A missing source must not leave an empty destination behind.
  EXPECT_EQ(SFS::FileCopy(tmp / "missing", tmp / "out"), SFS::FileResult_Failure);
  EXPECT_FALSE(Exists(tmp / "out"));
  EXPECT_EQ(SFS::FileCopy(tmp / "src", tmp / "no/such/folder"), SFS::FileResult_Failure);
  // Opens fine, then every read fails: not a success with an empty copy.
  EXPECT_EQ(SFS::FileCopy(tmp / "dir", tmp / "out"), SFS::FileResult_Failure);
  // Opens fine, then every write fails (device full).
  if (Exists("/dev/full")) {
    EXPECT_EQ(SFS::FileCopy(tmp / "src", "/dev/full"), SFS::FileResult_Failure);
  }
}

TEST_F(SimpleFileSystemTest, CopyDirectoryCopiesTheTree) {
  MakeTree();
  // copy and copy/of do not exist yet; the call makes them on the way.
  EXPECT_EQ(SFS::CopyDirectory(tmp / "tree", tmp / "copy/of/tree"), SFS::FileResult_Success);
  EXPECT_EQ(tmp.ReadFile("copy/of/tree/a.txt"), "alpha");
  EXPECT_EQ(tmp.ReadFile("copy/of/tree/sub/b.txt"), "beta");
  EXPECT_EQ(tmp.ReadFile("copy/of/tree/sub/deep/c.txt"), "gamma");
  // Into an existing folder: merged.
  ASSERT_EQ(::mkdir((tmp / "existing").c_str(), 0700), 0);
  tmp.WriteFile("existing/own.txt", "own");
  EXPECT_EQ(SFS::CopyDirectory(tmp / "tree", tmp / "existing"), SFS::FileResult_Success);
  EXPECT_EQ(tmp.ReadFile("existing/own.txt"), "own");
  EXPECT_EQ(tmp.ReadFile("existing/sub/deep/c.txt"), "gamma");
}

TEST_F(SimpleFileSystemTest, CopyDirectoryRefusals) {
  MakeTree();
  tmp.WriteFile("file", "");
  EXPECT_EQ(SFS::CopyDirectory(tmp / "tree/a.txt", tmp / "out"), SFS::FileResult_NotADirectory);
  EXPECT_EQ(SFS::CopyDirectory(tmp / "missing", tmp / "out"), SFS::FileResult_NotADirectory);
  // The destination's text holds the source's anywhere, not only at its start.
  ASSERT_EQ(SFS::MakeDirectory(tmp / "d/x"), SFS::FileResult_Success);
  // The case needs relative paths: "d/x" occurs inside "e/d/x2", but with the same absolute folder
  // in front of both, the source's full path would not.
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(tmp.Path().c_str()), 0);
  // The result is stored and the working directory put back before the result is checked, so a
  // failed check does not leave later tests in the wrong folder.
  const int relative = SFS::CopyDirectory("d/x", "e/d/x2");
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(relative, SFS::FileResult_CannotMakeDirectory);
  EXPECT_FALSE(Exists(tmp / "e"));
  // A copy into its own source would meet its own output while walking and keep growing.
  EXPECT_EQ(SFS::CopyDirectory(tmp / "tree", tmp / "tree/sub/again"),
            SFS::FileResult_CannotMakeDirectory);
  EXPECT_FALSE(Exists(tmp / "tree/sub/again"));
  EXPECT_EQ(SFS::CopyDirectory(tmp / "tree", tmp / "file/under"),
            SFS::FileResult_CannotMakeDirectory);
}

TEST_F(SimpleFileSystemTest, CopyDirectoryDoesNotFollowDirectoryLinks) {
  MakeTree();
  MakeOutside();
  // A link back to the tree's own root would recurse forever if followed.
  ASSERT_EQ(::symlink((tmp / "tree").c_str(), (tmp / "tree/sub/loop").c_str()), 0);
  ASSERT_EQ(::symlink((tmp / "outside").c_str(), (tmp / "tree/out").c_str()), 0);
  ASSERT_EQ(::symlink("a.txt", (tmp / "tree/alias.txt").c_str()), 0);

  EXPECT_EQ(SFS::CopyDirectory(tmp / "tree", tmp / "copy"), SFS::FileResult_Success);
  // Folder links are recreated as links, which ends the walk there.
  EXPECT_TRUE(IsLink(tmp / "copy/sub/loop"));
  EXPECT_TRUE(IsLink(tmp / "copy/out"));
  EXPECT_EQ(tmp.ReadFile("copy/out/keep.txt"), "keep");  // through the copied link
  // A link to a file is copied as the file's content.
  EXPECT_FALSE(IsLink(tmp / "copy/alias.txt"));
  EXPECT_EQ(tmp.ReadFile("copy/alias.txt"), "alpha");
}

TEST_F(SimpleFileSystemTest, DeleteDirectoryRemovesTheTree) {
  MakeTree();
  tmp.WriteFile("file", "");
  // The trailing slash is accepted. A second call on the same path finds no folder and returns
  // NotADirectory, not Success.
  EXPECT_EQ(SFS::DeleteDirectory(tmp / "tree/"), SFS::FileResult_Success);
  EXPECT_FALSE(Exists(tmp / "tree"));
  EXPECT_EQ(SFS::DeleteDirectory(tmp / "tree"), SFS::FileResult_NotADirectory);
  EXPECT_EQ(SFS::DeleteDirectory(tmp / "file"), SFS::FileResult_NotADirectory);
  EXPECT_TRUE(Exists(tmp / "file"));
}

TEST_F(SimpleFileSystemTest, DeleteDirectoryRemovesLinksNotWhatTheyPointTo) {
  MakeTree();
  MakeOutside();
  ASSERT_EQ(::symlink((tmp / "outside").c_str(), (tmp / "tree/sub/out").c_str()), 0);
  ASSERT_EQ(::symlink((tmp / "outside/keep.txt").c_str(), (tmp / "tree/keep-link").c_str()), 0);
  ASSERT_EQ(::symlink((tmp / "outside").c_str(), (tmp / "top-link").c_str()), 0);

  EXPECT_EQ(SFS::DeleteDirectory(tmp / "tree"), SFS::FileResult_Success);
  EXPECT_FALSE(Exists(tmp / "tree"));
  // A link to a folder is accepted as the argument, but the link alone goes; the folder behind it
  // stays whole.
  EXPECT_EQ(SFS::DeleteDirectory(tmp / "top-link"), SFS::FileResult_Success);
  EXPECT_FALSE(Exists(tmp / "top-link"));
  EXPECT_EQ(tmp.ReadFile("outside/keep.txt"), "keep");
}

TEST_F(SimpleFileSystemTest, ALinkNamedAsAFolderIsHandledAsTheLinkItself) {
  // Folder paths here end in "/", and lstat("link/") sees the folder behind it.
  MakeOutside();
  for (const std::string spelling : {"link", "link/", "link//"}) {
    SCOPED_TRACE(spelling);
    // symlink fails when the name is taken, so each spelling must start with link and copy both
    // gone.
    ASSERT_EQ(::symlink((tmp / "outside").c_str(), (tmp / "link").c_str()), 0);
    EXPECT_EQ(SFS::DeleteDirectory(tmp / spelling), SFS::FileResult_Success);
    EXPECT_FALSE(Exists(tmp / "link"));
    EXPECT_EQ(tmp.ReadFile("outside/keep.txt"), "keep");

    ASSERT_EQ(::symlink((tmp / "outside").c_str(), (tmp / "link").c_str()), 0);
    EXPECT_EQ(SFS::CopyDirectory(tmp / spelling, tmp / "copy/"), SFS::FileResult_Success);
    EXPECT_TRUE(IsLink(tmp / "copy"));
    EXPECT_EQ(tmp.ReadFile("copy/keep.txt"), "keep");
    ::unlink((tmp / "copy").c_str());
    ::unlink((tmp / "link").c_str());
  }
}

TEST_F(SimpleFileSystemTest, DeleteDirectoryReportsWhatItCouldNotRemove) {
  MakeTree();
  // Keeps b.txt in place until the test ends, so tree and tree/sub, which hold it, cannot go
  // either and the call has to report Failure.
  Undeletable stuck(tmp / "tree/sub", tmp / "tree/sub/b.txt");
  if (!stuck.Active()) GTEST_SKIP() << "no way to make a file undeletable here";
  EXPECT_EQ(SFS::DeleteDirectory(tmp / "tree"), SFS::FileResult_Failure);
  EXPECT_TRUE(Exists(tmp / "tree/sub/b.txt"));
  // The rest still goes.
  EXPECT_FALSE(Exists(tmp / "tree/a.txt"));
  EXPECT_FALSE(Exists(tmp / "tree/sub/deep"));
}

TEST_F(SimpleFileSystemTest, FreeDiskSpace) {
  EXPECT_GT(SFS::GetFreeDiskSpace(tmp.Path()), 0u);
  // A path that cannot be queried yields 0 rather than an error code.
  EXPECT_EQ(SFS::GetFreeDiskSpace(tmp / "missing"), 0u);
}
