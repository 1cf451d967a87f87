#pragma once
#include <string>

namespace Kx {
namespace Foundation {
namespace SimpleFileSystem {

// The host's cache and storage directories. Each setter stores the text
// followed by one "/" of its own, even when the text already ends in "/".
// The host sets both once at start-up, before any query.
void SetDataCachePath(const std::string& path);
void SetDataStoragePath(const std::string& path);

// Each query returns the path as it was at the first query in the process:
// a path set after that is never seen.
std::string GetDataCachePath();
std::string GetDataStoragePath();
// The resource directory is the storage directory.
std::string GetResourcePath();
std::string GetResourceFileName(const std::string& name);
// `name` inside `folder` inside the resource directory.
std::string GetResourceFileName(const std::string& name, const std::string& folder);

// Joins two path parts with exactly one "/" between them; backslashes count
// as slashes. An empty `a` gives a leading "/", an empty `b` adds nothing.
std::string ConcatenatePath(const std::string& a, const std::string& b);

}  // namespace SimpleFileSystem
}  // namespace Foundation
}  // namespace Kx
