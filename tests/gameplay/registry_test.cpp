/*
 * Registers the gameplay types twice and compares the number of names, so a repeated call must not
 * add entries.
 */
#include <gtest/gtest.h>

#include "engine/core/type_registry.h"
#include "gameplay/register.h"

namespace {

TEST(GameplayRegistry, RegisteringTwiceKeepsOneSetOfTypes) {
  Project::Scripts::RegisterGameplayTypes();
  const auto before = engine::TypeRegistry::Instance().Names().size();
  Project::Scripts::RegisterGameplayTypes();
  EXPECT_EQ(engine::TypeRegistry::Instance().Names().size(), before);
}

}  // namespace
