#pragma once
// The texture files of the resource folder a loader asked for and did not
// find. Each is said once, and not asked for again while the loader reads
// the same resources: without it every annotation and tile drawing a
// missing icon would ask anew, each time with its lines in the log.
#include <cstddef>
#include <mutex>
#include <set>
#include <string>

class KxMapMissingTextures {
 public:
  // The paths remembered; a host's documents could name any number, so
  // those beyond are said once together and asked for as any other.
  static constexpr size_t kKept = 1024;

  // A path the resources do not hold: said the first time.
  void Add(const std::string& path);
  bool Has(const std::string& path) const;
  // The resources changed (other data sources): every path may be there now.
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::set<std::string> m_paths;
  bool m_full = false;
};
