/*
 * Takes one record type, with a field for each common kind of property, through JSON, bytes and
 * text by way of TPropTraits. Good input must come back identical. Bad input must be refused: JSON
 * errors name the path of the field, and a failed binary read sets the archive's error flag and
 * leaves the target as it was. The property registrations tie the tests together, since they
 * supply the JSON field names and the order of the bytes.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/CoreMinimal.h"

using nlohmann::json;

namespace {
// Grumpy = 3 leaves 1 and 2 unused and makes Ecstatic 4, so a value can lie within the range and
// still be invalid.
enum class ETestMood : uint8 { Calm, Grumpy = 3, Ecstatic };

struct FTestInner {
  QB_STRUCT(FTestInner)
  int32 Count = 0;
  std::string Label;
};

struct FTestRecord {
  QB_STRUCT(FTestRecord)
  int32 Score = 0;
  float Speed = 0.f;
  bool bAlive = false;
  std::string Title;
  FName Species;
  ETestMood Mood = ETestMood::Calm;
  FTestInner Best;
  std::vector<FTestInner> History;
  // Keys that differ only in case are one key to this map, which is why readers must refuse input
  // holding both.
  std::map<std::string, int32, FCaseInsensitiveLess> Tallies;
};

// Values are chosen to strain the formats: a negative number, quotes inside a string, an empty
// label and a count above 255. 3.25 is exact in binary, so it can be compared for equality after a
// trip through text.
FTestRecord SampleRecord() {
  FTestRecord R;
  R.Score = -1234567;
  R.Speed = 3.25f;
  R.bAlive = true;
  R.Title = "Ridge \"runner\"";
  R.Species = FName("Raptor");
  R.Mood = ETestMood::Grumpy;
  R.Best = {7, "best"};
  R.History = {{1, "one"}, {2, ""}, {300, "three hundred"}};
  R.Tallies = {{"Eggs", 3}, {"ferns", -2}};
  return R;
}

using FRecordTraits = TPropTraits<FTestRecord>;

// Compares through the registered properties, so a field left out of the registration below would
// not be compared.
bool Same(const FTestRecord& A, const FTestRecord& B) { return FRecordTraits::Identical(A, B); }

std::vector<uint8> Bytes(const FTestRecord& R) {
  FArchive W;
  FRecordTraits::Write(R, W);
  return W.GetBytes();
}
}  // namespace

QB_DECLARE_ENUM(ETestMood)
QB_IMPLEMENT_ENUM(ETestMood, "/Script/Tests", Calm, Grumpy, Ecstatic)

QB_IMPLEMENT_STRUCT(FTestInner, "/Script/Tests") {
  S.Property("Count", &FTestInner::Count);
  S.Property("Label", &FTestInner::Label);
}
// Bytes carry the fields in this order and without names. ForgedBytesAreRejected writes the same
// layout by hand, so a field added, removed or moved here must be changed there too.
QB_IMPLEMENT_STRUCT(FTestRecord, "/Script/Tests") {
  S.Property("Score", &FTestRecord::Score);
  S.Property("Speed", &FTestRecord::Speed);
  S.Property("bAlive", &FTestRecord::bAlive);
  S.Property("Title", &FTestRecord::Title);
  S.Property("Species", &FTestRecord::Species);
  S.Property("Mood", &FTestRecord::Mood);
  S.Property("Best", &FTestRecord::Best);
  S.Property("History", &FTestRecord::History);
  S.Property("Tallies", &FTestRecord::Tallies);
}

TEST(PropertyTraits, StructJsonRoundTrip) {
  const FTestRecord In = SampleRecord();
  json J = FRecordTraits::ToJson(In);
  // Enums and names are written as text, not as numbers.
  EXPECT_EQ(J["Mood"], "Grumpy");
  EXPECT_EQ(J["Species"], "Raptor");
  EXPECT_EQ(J["Best"]["Label"], "best");
  EXPECT_EQ(J["History"].size(), 3u);
  EXPECT_EQ(J["Tallies"]["Eggs"], 3);

  // Through text, as content files are.
  json Parsed = json::parse(J.dump());
  FTestRecord Out;
  std::vector<std::string> Errors;
  // The context gives the path that errors start with and the list that collects them.
  EXPECT_TRUE(FRecordTraits::FromJson(Out, Parsed, {"Record", &Errors}));
  EXPECT_TRUE(Errors.empty());
  EXPECT_TRUE(Same(In, Out));
  EXPECT_EQ(Out.History[2].Label, "three hundred");
  EXPECT_EQ(Out.Tallies.at("EGGS"), 3);  // ids ignore case

  // Absent fields keep their value; enum and names read in any case.
  EXPECT_TRUE(FRecordTraits::FromJson(Out, json{{"mood", "etestmood::ecstatic"}, {"species", "raptor"}}, {}));
  EXPECT_EQ(Out.Mood, ETestMood::Ecstatic);
  EXPECT_EQ(Out.Species, FName("Raptor"));
  // Score was not in the last input, so it still has the value from the first read.
  EXPECT_EQ(Out.Score, In.Score);
}

TEST(PropertyTraits, StructBinaryRoundTrip) {
  const FTestRecord In = SampleRecord();
  const std::vector<uint8> B = Bytes(In);
  FTestRecord Out;
  FArchive R{std::span<const uint8>(B)};
  EXPECT_TRUE(FRecordTraits::Read(Out, R));
  EXPECT_FALSE(R.IsError());
  // The reader must use up exactly what the writer produced. Bytes left over would mean that the
  // two disagree on the layout.
  EXPECT_EQ(R.Remaining(), 0u);
  EXPECT_TRUE(Same(In, Out));

  // Defaults travel too (None names, empty containers).
  FTestRecord Empty, Back = SampleRecord();
  const std::vector<uint8> E = Bytes(Empty);
  FArchive RE{std::span<const uint8>(E)};
  // Back starts out full, so this read has to empty its containers and reset its name, not merely
  // add to them.
  EXPECT_TRUE(FRecordTraits::Read(Back, RE));
  EXPECT_TRUE(Same(Empty, Back));
  EXPECT_TRUE(Back.Species.IsNone());
}

TEST(PropertyTraits, EveryTruncationFailsAndLeavesTheValueAlone) {
  const std::vector<uint8> B = Bytes(SampleRecord());
  // Tries each proper prefix, from no bytes at all to one byte short of the whole.
  for (size_t Len = 0; Len < B.size(); ++Len) {
    FTestRecord Target;
    // Score is the first field in the bytes, so longer prefixes decode a new one before they fail.
    // Finding 99 afterwards shows that nothing is stored until the whole record has been read.
    Target.Score = 99;
    Target.History = {{5, "keep"}};
    FArchive R{std::span<const uint8>(B.data(), Len)};
    EXPECT_FALSE(FRecordTraits::Read(Target, R)) << Len;
    EXPECT_TRUE(R.IsError()) << Len;
    // These stop the test at once, so History[0] is not touched if the size is wrong.
    ASSERT_EQ(Target.Score, 99) << Len;
    ASSERT_EQ(Target.History.size(), 1u) << Len;
    ASSERT_EQ(Target.History[0].Label, "keep") << Len;
  }
}

TEST(PropertyTraits, ForgedBytesAreRejected) {
  // The record's layout written by hand, so single fields can be forged.
  struct FForge {
    const char* Name;
    uint8 AliveByte = 1;
    // Signed and 64 bits wide, so that -1 and 1 << 40 can be written for an enum stored in a
    // uint8.
    int64 MoodValue = 3;
    uint64 HistoryCount = 1;
    uint64 TitleLength = 2;
    bool Ok = false;
  };
  // The valid row shows that the handwritten layout is right, so a failure in a later row comes
  // from the one field it changes. The huge count of 1 << 40 must be refused without trying to
  // make room for it.
  const FForge Cases[] = {
      {"valid", 1, 3, 1, 2, true},
      {"bool byte 2", 2, 3, 1, 2, false},
      {"bool byte 255", 255, 3, 1, 2, false},
      {"enum value in a gap", 1, 1, 1, 2, false},
      {"enum value negative", 1, -1, 1, 2, false},
      {"enum value huge", 1, int64(1) << 40, 1, 2, false},
      {"array count huge", 1, 3, uint64(1) << 40, 2, false},
      {"array count past the end", 1, 3, 1000, 2, false},
      {"string length past the end", 1, 3, 1, 5000, false},
  };
  for (const FForge& F : Cases) {
    SCOPED_TRACE(F.Name);
    FArchive W;
    W.WriteVarI(42);                  // Score
    W.WritePod<float>(1.5f);          // Speed
    W.WritePod<uint8>(F.AliveByte);   // bAlive
    // Length and characters are written separately so that the length can lie: with 5000 it runs
    // far past the end of the data, with 2 it matches "hi".
    W.WriteVarU(F.TitleLength);       // Title
    W.WriteBytes("hi", 2);
    W.WriteString("Stego");           // Species
    W.WriteVarI(F.MoodValue);         // Mood
    W.WriteVarI(8);                   // Best.Count
    W.WriteString("b");               // Best.Label
    // Only one element follows, whatever the count claims.
    W.WriteVarU(F.HistoryCount);      // History
    W.WriteVarI(1);
    W.WriteString("h");
    W.WriteVarU(1);                   // Tallies
    W.WriteString("eggs");
    W.WriteVarI(2);

    FTestRecord Target;
    Target.Title = "untouched";
    FArchive R{std::span<const uint8>(W.GetBytes())};
    EXPECT_EQ(FRecordTraits::Read(Target, R), F.Ok);
    EXPECT_EQ(R.IsError(), !F.Ok);
    if (F.Ok) {
      EXPECT_EQ(R.Remaining(), 0u);
      EXPECT_EQ(Target.Title, "hi");
      EXPECT_EQ(Target.Mood, ETestMood::Grumpy);
      EXPECT_EQ(Target.Tallies.at("Eggs"), 2);
    } else {
      // Title comes before Mood and History in the bytes, so in those rows it was decoded as "hi"
      // before the failure. The old text shows that the partial result was thrown away.
      EXPECT_EQ(Target.Title, "untouched");
    }
  }
}

TEST(PropertyTraits, WrongJsonTypesNameTheField) {
  struct FCase {
    const char* Json;
    const char* Where;
  };
  // Paths start with the name given in the context, add a dot for a field or map key and an index
  // for an array element: the second history entry is History[1]. Numbers are not turned into
  // bools, nor bools into numbers.
  const FCase Cases[] = {
      {R"({"Score": "ten"})", "Record.Score: expected a whole number"},
      {R"({"Speed": [1]})", "Record.Speed: expected a number"},
      {R"({"bAlive": 1})", "Record.bAlive: expected true or false"},
      {R"({"Title": 5})", "Record.Title: expected a string"},
      {R"({"Species": {}})", "Record.Species: expected a name"},
      {R"({"Mood": "Sleepy"})", "Record.Mood: 'Sleepy' is not a value of ETestMood"},
      {R"({"Mood": 1})", "Record.Mood"},
      {R"({"Best": {"Count": true}})", "Record.Best.Count: expected a whole number"},
      {R"({"Best": 3})", "Record.Best: expected an object"},
      {R"({"History": [{"Count": 1}, {"Label": 2}]})", "Record.History[1].Label: expected a string"},
      {R"({"History": {}})", "Record.History: expected an array"},
      {R"({"Tallies": {"eggs": 1.5}})", "Record.Tallies.eggs: expected a whole number"},
      {R"({"Nope": 1})", "Record: FTestRecord has no field 'Nope'"},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Json);
    FTestRecord R = SampleRecord();
    std::vector<std::string> Errors;
    EXPECT_FALSE(FRecordTraits::FromJson(R, json::parse(C.Json), {"Record", &Errors}));
    // One mistake gives one message, without a second one from the struct or array around it.
    EXPECT_EQ(Errors.size(), 1u);
    if (!Errors.empty()) {
      // Looks for the text anywhere in the message, so a row may give only the path, as the one
      // with a numeric Mood does.
      EXPECT_NE(Errors[0].find(C.Where), std::string::npos) << Errors[0];
    }
    // Scalars that were refused keep their value.
    EXPECT_EQ(R.Score, SampleRecord().Score);
    EXPECT_EQ(R.Title, SampleRecord().Title);
    EXPECT_EQ(R.Best.Count, SampleRecord().Best.Count);
  }
}

TEST(PropertyTraits, CaseInsensitiveMapRefusesKeysThatCollide) {
  FTestRecord R;
  std::vector<std::string> Errors;
  // The two keys are distinct in JSON but equal to the map. Keeping either one would silently lose
  // a value, so the read fails.
  EXPECT_FALSE(FRecordTraits::FromJson(R, json::parse(R"({"Tallies": {"Eggs": 1, "EGGS": 2}})"), {"Record", &Errors}));
  EXPECT_EQ(Errors.size(), 1u);
  if (!Errors.empty()) {
    EXPECT_NE(Errors[0].find("Record.Tallies"), std::string::npos) << Errors[0];
  }

  // The same collision forged in bytes.
  FArchive W;
  // The layout of a map: the number of entries, then key and value in turn.
  W.WriteVarU(2);
  W.WriteString("eggs");
  W.WriteVarI(1);
  W.WriteString("Eggs");
  W.WriteVarI(2);
  std::map<std::string, int32, FCaseInsensitiveLess> M{{"kept", 1}};
  FArchive Rd{std::span<const uint8>(W.GetBytes())};
  EXPECT_FALSE((TPropTraits<std::map<std::string, int32, FCaseInsensitiveLess>>::Read(M, Rd)));
  // The one entry is still "kept": the first pair was readable, but the failed read stored
  // nothing.
  EXPECT_EQ(M.size(), 1u);
}

TEST(PropertyTraits, IntegersOutOfRangeAreRefused) {
  struct FCase {
    const char* Type;
    const char* Json;
    bool Ok;
  };
  // Rows sit on both sides of each limit. 2147483647 is the largest int32 and one more is refused.
  // 18446744073709551615 is the largest uint64 and would turn into -1 if it were simply cast to a
  // signed type. -1e39 is beyond the range of float, about 3.4e38, but would fit a double.
  const FCase Cases[] = {
      {"int32", "2147483647", true},           {"int32", "-2147483648", true},
      {"int32", "2147483648", false},          {"int32", "-2147483649", false},
      {"int32", "18446744073709551615", false}, {"int32", "1.5", false},
      {"int32", "\"3\"", false},               {"uint8", "255", true},
      {"uint8", "256", false},                 {"uint8", "-1", false},
      {"int64", "9223372036854775807", true},  {"int64", "9223372036854775808", false},
      {"int64", "18446744073709551615", false}, {"uint64", "18446744073709551615", true},
      {"uint64", "-1", false},                 {"float", "3.5", true},
      {"float", "1e300", false},               {"float", "-1e39", false},
      {"double", "1e300", true},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Type) + " " + C.Json);
    json J = json::parse(C.Json);
    std::vector<std::string> Errors;
    FValueReadContext Ctx{"Value", &Errors};
    std::string T = C.Type;
    bool Ok = false, Kept = false;
    // The type of the argument selects the traits under test. V starts as a copy of Initial, so
    // comparing the two afterwards tells whether a refused value was written anyway.
    auto Try = [&](auto Initial) {
      auto V = Initial;
      Ok = TPropTraits<decltype(V)>::FromJson(V, J, Ctx);
      Kept = V == Initial;
    };
    if (T == "int32") Try(int32(7));
    else if (T == "uint8") Try(uint8(7));
    else if (T == "int64") Try(int64(7));
    else if (T == "uint64") Try(uint64(7));
    else if (T == "float") Try(7.f);
    else Try(7.0);
    EXPECT_EQ(Ok, C.Ok);
    EXPECT_EQ(Errors.empty(), C.Ok);
    if (!C.Ok) {
      EXPECT_TRUE(Kept);
    }
    if (!Errors.empty()) {
      // rfind with position 0 can match only at the start, so this checks that the message begins
      // with the path.
      EXPECT_EQ(Errors[0].rfind("Value: ", 0), 0u) << Errors[0];
    }
  }
  // Bytes carrying a value too wide for the field.
  FArchive W;
  // The bytes are well formed, but 1 << 40 needs more than 32 bits, so the range check of the
  // int32 reader must refuse it.
  W.WriteVarI(int64(1) << 40);
  int32 V = 5;
  FArchive R{std::span<const uint8>(W.GetBytes())};
  EXPECT_FALSE(TPropTraits<int32>::Read(V, R));
  EXPECT_EQ(V, 5);
}

TEST(PropertyTraits, TextForms) {
  FValueReadContext Ctx;
  int32 I = 0;
  EXPECT_TRUE(TPropTraits<int32>::FromText(I, " 12 ", Ctx));
  EXPECT_EQ(I, 12);
  // The whole text has to be a number: blanks around it are fine, but a valid start with letters
  // after it is not.
  EXPECT_FALSE(TPropTraits<int32>::FromText(I, "12abc", Ctx));
  EXPECT_FALSE(TPropTraits<int32>::FromText(I, "", Ctx));
  // Still 12 after two refused texts.
  EXPECT_EQ(I, 12);
  bool B = false;
  EXPECT_TRUE(TPropTraits<bool>::FromText(B, "True", Ctx));
  EXPECT_TRUE(B);
  EXPECT_FALSE(TPropTraits<bool>::FromText(B, "maybe", Ctx));
  ETestMood M = ETestMood::Calm;
  EXPECT_TRUE(TPropTraits<ETestMood>::FromText(M, "grumpy", Ctx));
  EXPECT_EQ(M, ETestMood::Grumpy);
  FTestInner In;
  // A struct takes its text form as JSON.
  EXPECT_TRUE(TPropTraits<FTestInner>::FromText(In, R"({"Count": 4, "Label": "x"})", Ctx));
  EXPECT_EQ(In.Count, 4);
  // Malformed JSON has to come back as false. An exception escaping from the parser would fail the
  // test.
  EXPECT_FALSE(TPropTraits<FTestInner>::FromText(In, "{broken", Ctx));
}
