// Display text formatting.
#include <gtest/gtest.h>

#include "engine/core/Text.h"

// Indices are read as numbers, so {00} names argument 0. With two arguments {2} is out of range
// and stays as written, as do the unclosed {0 and the non-number {x}.
TEST(Text, FormatFillsNumberedArgumentsAndLeavesEverythingElse) {
  const FText A = FText::FromString("wood"), B = FText::AsNumber(-3);
  struct Case {
    const char* Pattern;
    const char* Expected;
  } Cases[] = {{"{0} x{1}", "wood x-3"}, {"{1}{1}{0}", "-3-3wood"}, {"{2} {x} {} {", "{2} {x} {} {"},
               {"{00}", "wood"},        {"no args", "no args"},   {"{0", "{0"}};
  for (const Case& C : Cases) EXPECT_EQ(FText::Format(FText::FromString(C.Pattern), {A, B}).ToString(), C.Expected) << C.Pattern;
  EXPECT_EQ(FText::Format(FText::FromString("{0}"), {}).ToString(), "{0}");
}
