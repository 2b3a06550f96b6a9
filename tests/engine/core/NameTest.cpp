/*
 * Checks that names compare, hash and sort without regard to case, while the text they give back
 * is the spelling seen first. The comparison index, the equality operators, std::hash and
 * operator< have to agree with each other, or names would misbehave as keys in containers. Empty,
 * null and any-case "none" input all give the one None name.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "engine/core/Name.h"

TEST(Name, EqualityIgnoresCase) {
  struct FCase {
    const char* A;
    const char* B;
    bool Equal;
  };
  // Only case is forgiven: the trailing space in "Dino " makes a different name.
  const FCase Cases[] = {
      {"PlayerStart", "playerstart", true}, {"PlayerStart", "PLAYERSTART", true}, {"Dino_1", "dino_1", true},
      {"Dino_1", "Dino_2", false},          {"Dino", "Dino ", false},             {"a", "b", false},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(std::string(C.A) + " vs " + C.B);
    EXPECT_EQ(FName(C.A) == FName(C.B), C.Equal);
    EXPECT_EQ(FName(C.A) != FName(C.B), !C.Equal);
    EXPECT_EQ(FName(C.A).GetComparisonIndex() == FName(C.B).GetComparisonIndex(), C.Equal);
  }
}

TEST(Name, EmptyAndNoneSpellingsAreNone) {
  for (const char* S : {"", "none", "None", "NONE", "nOnE"}) {
    SCOPED_TRACE(S);
    FName N(S);
    EXPECT_TRUE(N.IsNone());
    EXPECT_EQ(N, NAME_None);
    EXPECT_EQ(N.ToString(), "None");
  }
  EXPECT_TRUE(FName().IsNone());
  EXPECT_TRUE(FName(static_cast<const char*>(nullptr)).IsNone());
  EXPECT_FALSE(FName("Nonesuch").IsNone());
  // Input is not trimmed before the None check, so a leading space makes an ordinary name.
  EXPECT_FALSE(FName(" none").IsNone());
}

TEST(Name, FirstSpellingIsKept) {
  // The first spelling is kept beyond a single FName, so this text must not be used elsewhere in
  // the program in another case.
  FName First("QbNameTest_FirstSpelling");
  FName Later("qbnametest_firstspelling");
  EXPECT_EQ(Later.ToString(), "QbNameTest_FirstSpelling");
  EXPECT_EQ(First.ToString(), Later.ToString());
}

TEST(Name, HashAndOrderFollowEquality) {
  std::unordered_set<FName> Set{FName("Bush"), FName("BUSH"), FName("bush"), FName("Rock")};
  // Three spellings of Bush collapse into one entry, and Rock is the second.
  EXPECT_EQ(Set.size(), 2u);
  EXPECT_TRUE(Set.count(FName("rock")));
  EXPECT_EQ(std::hash<FName>()(FName("Tree")), std::hash<FName>()(FName("TREE")));

  // Alphabetical ignoring case, and a strict order on equal names.
  EXPECT_TRUE(FName("apple") < FName("Banana"));
  EXPECT_FALSE(FName("Banana") < FName("apple"));
  EXPECT_FALSE(FName("Apple") < FName("apple"));
  EXPECT_FALSE(FName("apple") < FName("Apple"));
}
