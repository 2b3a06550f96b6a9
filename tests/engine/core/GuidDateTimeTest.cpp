/*
 * Checks that GUIDs and dates convert to the expected text and parts, and that bad input gives an
 * empty or zero result.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/core/DateTime.h"
#include "engine/core/Guid.h"
#include "engine/core/PropertyTraits.h"

TEST(Guid, NewIdsAreValidDistinctAndRoundTripAsText) {
  std::set<FGuid> Seen;
  for (int i = 0; i < 100; ++i) {
    FGuid G = FGuid::NewGuid();
    EXPECT_TRUE(G.IsValid());
    EXPECT_TRUE(Seen.insert(G).second);
    // Parse returns an optional, and an empty one never equals G, so a failed parse fails here
    // too.
    EXPECT_EQ(FGuid::Parse(G.ToString()), G);
  }
  EXPECT_FALSE(FGuid().IsValid());
}

TEST(Guid, ParseAcceptsHyphensAndBracesAndRefusesTheRest) {
  auto G = FGuid::Parse("{01234567-89AB-CDEF-0123-456789abcdef}");
  ASSERT_TRUE(G.has_value());
  // A is the first eight hex digits and D the last eight, with the punctuation left out.
  EXPECT_EQ(G->A, 0x01234567u);
  EXPECT_EQ(G->D, 0x89ABCDEFu);
  for (const char* Bad : {"", "0123", "0123456789ABCDEF0123456789ABCDEG", "0123456789ABCDEF0123456789ABCDEF00"})
    EXPECT_FALSE(FGuid::Parse(Bad).has_value()) << Bad;
}

TEST(DateTime, PartsAndTextForm) {
  struct Case {
    int Y, Mo, D, H, Mi, S;
    const char* Text;
  };
  for (Case C : {Case{2021, 6, 30, 14, 5, 9, "2021.06.30-14.05.09"}, Case{1, 1, 1, 0, 0, 0, "0001.01.01-00.00.00"},
                 Case{2000, 2, 29, 23, 59, 59, "2000.02.29-23.59.59"}, Case{1970, 1, 1, 0, 0, 0, "1970.01.01-00.00.00"},
                 Case{9999, 12, 31, 12, 0, 1, "9999.12.31-12.00.01"}}) {
    FDateTime T(C.Y, C.Mo, C.D, C.H, C.Mi, C.S, 500);
    EXPECT_EQ(T.ToString(), C.Text);
    EXPECT_EQ(T.GetYear(), C.Y);
    EXPECT_EQ(T.GetMonth(), C.Mo);
    EXPECT_EQ(T.GetDay(), C.D);
    EXPECT_EQ(T.GetMillisecond(), 500);
  }
  // Ticks are 100 ns counted from the start of year 1: 719162 days of 864000000000 ticks.
  EXPECT_EQ(FDateTime(1970, 1, 1).GetTicks(), 621355968000000000LL);
}

TEST(DateTime, InvalidPartsGiveTheZeroDate) {
  // No leap day in 2021, month 13, year 0 and hour 24. Zero ticks is also 0001.01.01, so the
  // result alone does not show an error.
  for (auto T : {FDateTime(2021, 2, 29), FDateTime(2021, 13, 1), FDateTime(0, 1, 1), FDateTime(2021, 1, 1, 24)})
    EXPECT_EQ(T.GetTicks(), 0);
  EXPECT_GT(FDateTime::UtcNow().GetYear(), 2020);
}
