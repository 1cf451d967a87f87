#pragma once
#include <string>
#include <vector>

namespace Kx {
namespace Test {

// Captures what the process writes to its standard error stream (std::cerr
// and stdio alike) from construction until Lines(). One at a time.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Ends the capture: the lines written, without their line ends.
  std::vector<std::string> Lines();

 private:
  bool m_capturing = true;
};

}  // namespace Test
}  // namespace Kx
