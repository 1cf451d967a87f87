#pragma once
#include <map>

namespace Kx {
namespace Foundation {

// Reference-counted module initialiser. The first Init for a module function
// calls it with true, the last one destroyed calls it with false. Inits are
// statics, constructed and destroyed by the library's load and unload.
class Init {
 public:
  using Function = void (*)(bool);
  using CountMap = std::map<Function, int>;

  explicit Init(Function fn);
  ~Init();
  Init(const Init&) = delete;
  Init& operator=(const Init&) = delete;

  static CountMap* count_map;

 private:
  CountMap::iterator m_entry;
};

}  // namespace Foundation
}  // namespace Kx
