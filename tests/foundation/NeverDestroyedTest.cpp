/*
 * Checks that NeverDestroyed builds its value from the constructor arguments, gives const and
 * mutable access to that same value, and leaves its destructor uncalled when the wrapper goes out
 * of scope.
 */
#include "foundation/NeverDestroyed.h"

#include <gtest/gtest.h>

namespace {

struct Probe {
  Probe(int* destroyed, int value) : destroyed(destroyed), value(value) {}
  ~Probe() { ++*destroyed; }
  int* destroyed;
  int value;
};

TEST(NeverDestroyed, BuildsItsValueInPlaceAndNeverDestroysIt) {
  int destroyed = 0;
  {
    Kx::Foundation::NeverDestroyed<Probe> probe(&destroyed, 7);
    EXPECT_EQ(probe.Get().value, 7);
    probe.Get().value = 8;
    EXPECT_EQ(static_cast<const Kx::Foundation::NeverDestroyed<Probe>&>(probe).Get().value, 8);
  }
  EXPECT_EQ(destroyed, 0);
}

}  // namespace
