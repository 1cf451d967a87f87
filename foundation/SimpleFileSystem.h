#pragma once
#include <cstdint>
#include <string>

#include "foundation/DataPaths.h"

namespace Kx {
namespace Foundation {
namespace SimpleFileSystem {

// Result codes of the file operations. They never throw and never log.
enum FileResult : int {
  FileResult_Success = 0,
  FileResult_Failure = 1,
  FileResult_NoSuchFile = 2,
  FileResult_NotADirectory = 3,
  // Making a directory failed, the path was empty or already a directory,
  // or a copy was aimed into its own source.
  FileResult_CannotMakeDirectory = 5,
};

// A directory reader; "." and ".." are never reported.
class Directory {
 public:
  virtual ~Directory() = default;
  // Advances to the next entry; false when there is none.
  virtual bool ReadNext() = 0;
  // The current entry's name, or "" when there is none.
  virtual std::string GetCurrentName() = 0;
};

// True when `path` is a directory, following links.
bool IsDirectory(const std::string& path);

// Removes a file, a link or an empty directory: 0, 2 when it does not exist,
// else 1.
int RemoveFile(const std::string& path);

// Renames `from` to `to` without ever replacing an existing `to`: 1 when `to`
// exists or the rename fails.
int Rename(const std::string& from, const std::string& to);

// Makes `path` and every missing ancestor with mode 0700: 0, or 5 when the
// path is empty, already a directory, or a level cannot be made (the levels
// made so far stay).
int MakeDirectory(const std::string& path);

// Copies the bytes of one file: 0 only when every byte was read and written.
int FileCopy(const std::string& from, const std::string& to);

// Copies a directory tree: 3 when `from` is not a directory, 5 when `to`
// contains `from` as text or cannot be made, else the first failing copy's
// code. Links to directories are copied as links, never followed; so is a
// `from` that is such a link, with or without a trailing "/".
int CopyDirectory(const std::string& from, const std::string& to);

// Deletes a directory tree without following links inside it: 3 when `path`
// is not a directory, 1 when something could not be removed (the rest is
// still removed), else 0. A `path` that is a link to a directory loses only
// the link, with or without a trailing "/".
int DeleteDirectory(const std::string& path);

// Free bytes of the file system holding `path`, reserved blocks included;
// 0 when it cannot be queried.
std::uint64_t GetFreeDiskSpace(const std::string& path);

}  // namespace SimpleFileSystem
}  // namespace Foundation
}  // namespace Kx
