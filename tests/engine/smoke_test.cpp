/*
 * Checks that GetDatabaseInfo answers -1 for a handle without an open database.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"

TEST(Engine, UnknownDatabaseHasNoInfo) {
  DatabaseRecord record{};
  BYTE buffer[kDatabaseInfoSize];
  EXPECT_EQ(GetDatabaseInfo(MakeContextNumber(1, 0), buffer, sizeof buffer), -1);
  (void)record;
}
