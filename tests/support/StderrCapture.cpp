/*
 * Wraps googletest's capture of standard error, with m_capturing making sure it ends just once: in
 * Lines(), or in the destructor when Lines() was not called.
 */
#include "support/StderrCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <sstream>

namespace Kx {
namespace Test {

StderrCapture::StderrCapture() { ::testing::internal::CaptureStderr(); }

StderrCapture::~StderrCapture() {
  if (m_capturing) Lines();
}

std::vector<std::string> StderrCapture::Lines() {
  std::vector<std::string> lines;
  if (!m_capturing) return lines;
  // Both flushes must come while the stream is still redirected.
  std::cerr.flush();
  std::fflush(stderr);
  m_capturing = false;
  std::istringstream text(::testing::internal::GetCapturedStderr());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

}  // namespace Test
}  // namespace Kx
