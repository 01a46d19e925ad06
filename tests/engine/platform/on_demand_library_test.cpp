/*
 * Checks looking up functions by name in a shared library, both when the library can be loaded and
 * when it cannot.
 */
#include "engine/platform/on_demand_library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Cosine = double (*)(double);

TEST(OnDemandLibrary, FindsTheFunctionsOfALibraryOpenedOnFirstUse) {
  engine::OnDemandLibrary libm("libm.so.6");
  const Cosine cosine = libm.Find<Cosine>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(libm.Find<Cosine>("fc_no_such_function"), nullptr);
  // A name that is not found gives null without counting as an error.
  EXPECT_EQ(libm.error(), "");
}

TEST(OnDemandLibrary, AMissingLibraryFindsNothingAndSaysWhichItIs) {
  engine::OnDemandLibrary missing("libfc-no-such-library.so.0");
  EXPECT_EQ(missing.Find<Cosine>("cos"), nullptr);
  // Only the front of the message is matched; what follows may vary.
  EXPECT_NE(missing.error().find("cannot load libfc-no-such-library.so.0: "), std::string::npos)
      << missing.error();
  EXPECT_EQ(missing.Find<Cosine>("cos"), nullptr);  // asked again, still nothing, no crash
}

}  // namespace
