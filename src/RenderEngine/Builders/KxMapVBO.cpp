/*
 * Reports vertex buffer updates that run past the end, under a log topic of their own.
 */
#include "RenderEngine/Builders/KxMapVBO.h"

#include "foundation/Log.h"

KX_LOG_INIT();

Kx::Foundation::Topic& KxMapVBOTopic() {
  static Kx::Foundation::Topic s_topic("KxMapVBO");
  return s_topic;
}

// Compares nothing itself: each call logs and returns false.
bool KxMapVBOUpdateOutOfRange(uint64_t first, uint64_t count, uint64_t size) {
  KX_LOG(KxMapVBOTopic(), Kx::Foundation::LogLevel_Error)
      << "KxMapVBO::Update of " << count << " vertices from " << first << " passes the end of "
      << size << "; nothing written";
  return false;
}
