#include <gtest/gtest.h>

#include "RenderEngine/Engine/KxMapTile.h"
#include "support/FreshProcess.h"

namespace {

// The retry settings every tile shares hold their built-in values until an
// engine is created.
TEST(KxMapEngineRetrySettings, BuiltInValuesBeforeAnyEngine) {
  EXPECT_IN_FRESH_PROCESS({
    EXPECT_EQ(KxMapTile::m_initRetryDelayTime, 5);
    EXPECT_EQ(KxMapTile::m_maxRetryDelayTime, 2147483647);
    EXPECT_EQ(KxMapTile::m_retryDelayIncrease, 5);
  });
}

}  // namespace
