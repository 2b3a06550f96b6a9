/*
 * Matches parameters by position, so the expected rows must follow the signature's own order.
 */
#pragma once
// Comparing a registered delegate signature's parameters with what a test expects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Reflection.h"

namespace qbtest {
struct FExpectedParam {
  std::string Name, Type;
  // Flags left out are still checked: a row with just a name and type fails on a const or
  // reference parameter.
  bool bConst = false, bRef = false;
};

inline void ExpectParams(const UDelegateSignature& S, const std::vector<FExpectedParam>& Expected) {
  SCOPED_TRACE(S.GetPathName());
  // A count mismatch returns here, before the loop can index past the shorter list; the calling
  // test itself runs on.
  ASSERT_EQ(S.GetParams().size(), Expected.size());
  for (size_t i = 0; i < Expected.size(); ++i) {
    const UDelegateSignature::FParam& P = S.GetParams()[i];
    EXPECT_EQ(P.Name, Expected[i].Name);
    EXPECT_EQ(P.TypeName(), Expected[i].Type) << P.Name;
    EXPECT_EQ(P.bConst, Expected[i].bConst) << P.Name;
    EXPECT_EQ(P.bReference, Expected[i].bRef) << P.Name;
  }
}
}  // namespace qbtest
