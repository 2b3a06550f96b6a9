// The beacon's datagrams: what goes out comes back the same, and nothing a
// stranger sends is taken for a session.
#include <gtest/gtest.h>

#include "engine/core/StringUtil.h"
#include "engine/online/SessionBeacon.h"

using namespace SessionBeacon;

namespace {
// A packet that decodes as it stands. Tests that need a bad one change a single thing in it, so a
// refusal can be put down to that change. The 32-character session id also fixes where the fields
// after it start.
FPacket Advert() {
  FPacket P;
  P.Kind = EBeaconKind::Advert;
  P.SessionId = "0123456789abcdef0123456789abcdef";
  P.HostName = "Hosty";
  P.MapName = "Lobby_Lvl";
  P.CurrentPlayers = 2;
  P.MaxPlayers = 4;
  P.GamePort = 7777;
  return P;
}

// The result is empty when Decode refuses the bytes, so callers assert on it before reading a
// field.
std::optional<FPacket> RoundTrip(const FPacket& P) {
  auto Bytes = Encode(P);
  return Decode(Bytes.data(), Bytes.size());
}
}  // namespace

TEST(SessionBeacon, EveryKindComesBackAsItWent) {
  auto A = RoundTrip(Advert());
  ASSERT_TRUE(A);
  EXPECT_EQ(A->SessionId, Advert().SessionId);
  EXPECT_EQ(A->HostName, "Hosty");
  EXPECT_EQ(A->MapName, "Lobby_Lvl");
  EXPECT_EQ(A->CurrentPlayers, 2);
  EXPECT_EQ(A->MaxPlayers, 4);
  EXPECT_EQ(A->GamePort, 7777);
  auto W = RoundTrip(MakeWithdraw("abc-123"));
  ASSERT_TRUE(W);
  EXPECT_EQ(W->Kind, EBeaconKind::Withdraw);
  EXPECT_EQ(W->SessionId, "abc-123");
  FPacket Pong;
  Pong.Kind = EBeaconKind::Pong;
  // Four different bytes with the top bit set, so a nonce that was cut short or had its bytes
  // swapped would not compare equal.
  Pong.Nonce = 0xA1B2C3D4u;
  Pong.SessionId = "s1";
  auto P = RoundTrip(Pong);
  ASSERT_TRUE(P);
  EXPECT_EQ(P->Nonce, 0xA1B2C3D4u);
  EXPECT_EQ(P->SessionId, "s1");
}

TEST(SessionBeacon, HostNamesAreFilteredLikePlayerNames) {
  // A stranger's own encoder need not filter: the decoder does.
  auto Bytes = Encode(Advert());
  // Eleven bytes in UTF-8: the override character takes three, the bell one, and the spaces three
  // in all.
  const std::string Evil = "  Ev\u202eil\x07 ";
  // Six header bytes, one length byte and the 32 of the id put the host name's length byte at
  // offset 39.
  const size_t NameAt = 6 + 1 + Advert().SessionId.size();
  Bytes[NameAt] = uint8(Evil.size());
  // Takes out the five letters of "Hosty" after the length byte. The new length and the inserted
  // bytes must agree, or the fields behind the name would be read from the wrong place.
  Bytes.erase(Bytes.begin() + std::ptrdiff_t(NameAt + 1), Bytes.begin() + std::ptrdiff_t(NameAt + 1 + 5));
  Bytes.insert(Bytes.begin() + std::ptrdiff_t(NameAt + 1), Evil.begin(), Evil.end());
  auto P = Decode(Bytes.data(), Bytes.size());
  ASSERT_TRUE(P);
  EXPECT_EQ(P->HostName, "Evil");
  // Nothing printable left: the default name.
  FPacket Blank = Advert();
  Blank.HostName = "\u200b\u200b";
  auto B = RoundTrip(Blank);
  ASSERT_TRUE(B);
  EXPECT_EQ(B->HostName, "Host");
}

TEST(SessionBeacon, MalformedDatagramsAreRefused) {
  const std::vector<uint8> Good = Encode(Advert());
  struct FCase {
    const char* What;
    std::function<std::vector<uint8>()> Make;
  };
  // The edits rely on the layout: magic in bytes 0 to 3, version at 4, kind at 5, the session id's
  // length at 6. Each case works on its own copy of Good.
  const std::vector<FCase> Cases = {
      {"empty", [] { return std::vector<uint8>{}; }},
      {"header only, cut", [&] { return std::vector<uint8>(Good.begin(), Good.begin() + 5); }},
      {"wrong magic", [&] { auto B = Good; B[0] = 'X'; return B; }},
      {"another version", [&] { auto B = Good; B[4] = BeaconVersion + 1; return B; }},
      {"unknown kind", [&] { auto B = Good; B[5] = 99; return B; }},
      {"cut in the last field", [&] { return std::vector<uint8>(Good.begin(), Good.end() - 1); }},
      {"trailing bytes", [&] { auto B = Good; B.push_back(0); return B; }},
      {"length past the end", [&] { auto B = Good; B[6] = 200; return B; }},
      {"session id over its limit", [] {
         // All 41 letters announced by the length byte do follow it, so the refusal is for the
         // limit and not for missing bytes.
         std::vector<uint8> B = {'Q', 'B', 'L', 'B', BeaconVersion, uint8(EBeaconKind::Withdraw), 41};
         B.insert(B.end(), 41, 'a');
         return B;
       }},
      {"bad session id", [] { FPacket P = Advert(); P.SessionId = "a b"; return Encode(P); }},
      {"no session id", [] { FPacket P = Advert(); P.SessionId.clear(); return Encode(P); }},
      {"bad map name", [] { FPacket P = Advert(); P.MapName = "../etc"; return Encode(P); }},
      {"no game port", [] { FPacket P = Advert(); P.GamePort = 0; return Encode(P); }},
      {"oversized", [&] { auto B = Good; B.resize(MaxDatagramBytes + 1, 0); return B; }},
  };
  for (const FCase& C : Cases) {
    auto B = C.Make();
    std::string Why;
    EXPECT_FALSE(Decode(B.data(), B.size(), &Why)) << C.What;
    EXPECT_FALSE(Why.empty()) << C.What;
  }
  EXPECT_FALSE(Decode(nullptr, 10));
}

TEST(SessionBeacon, WhateverDecodesFromDamagedBytesIsWithinTheRules) {
  // A fixed seed and wrapping unsigned arithmetic give the same damage on every run, so a failure
  // can be repeated.
  uint32 Seed = 12345;
  auto Next = [&] { return Seed = Seed * 1664525u + 1013904223u; };
  std::vector<uint8> Good = Encode(Advert());
  int Decoded = 0;
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8> B = Good;
    // Flip a few bytes of a good datagram, or cut it anywhere.
    for (int k = 0; k < 3; ++k) B[Next() % B.size()] = uint8(Next());
    // The new length runs from zero to the full size, so B only ever shrinks or stays whole.
    B.resize(Next() % (B.size() + 1));
    auto P = Decode(B.data(), B.size());
    if (!P) continue;
    ++Decoded;
    // Filtering a name that is already filtered must change nothing, which shows that the decoder
    // applied the same rules.
    EXPECT_EQ(qb::SanitizeName(P->HostName, MaxHostNameBytes, "Host"), P->HostName);
    EXPECT_LE(P->SessionId.size(), MaxSessionIdBytes);
    EXPECT_LE(P->MapName.size(), MaxMapNameBytes);
    // A damaged kind byte can turn the advert into another kind, and those may decode without a
    // port.
    if (P->Kind == EBeaconKind::Advert) {
      EXPECT_NE(P->GamePort, 0);
    }
  }
  // Without this the loop would also pass if Decode refused everything.
  EXPECT_GT(Decoded, 0);  // some damage leaves a datagram that still reads
}
