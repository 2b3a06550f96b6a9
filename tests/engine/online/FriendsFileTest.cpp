// The friends list read from the user folder: present, missing, damaged.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/online/OnlineSubsystem.h"

namespace {
// Each test writes a friends file at the path FOnlineFriendsFile itself reports, or leaves it
// absent, and reads it back through the one Friends object. That object lives for the whole test,
// so a list kept from an earlier read is visible after a later one fails. TearDown removes the
// file, or the next test would not start without one.
class FriendsFile : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(FOnlineFriendsFile::FriendsFile()); }
  void Write(const std::string& Text) {
    std::filesystem::create_directories(FOnlineFriendsFile::FriendsFile().parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a Read can open the file. Binary mode writes the bytes unchanged.
    std::ofstream(FOnlineFriendsFile::FriendsFile(), std::ios::binary) << Text;
  }
  struct FRead {
    int Calls = 0;
    bool bOk = false;
    std::string Error;
  };
  // Asks for the list, then ticks once: the answer must not come inside the call, and must come
  // exactly once on that tick. The lambda holds R by reference, which works because it runs before
  // this returns.
  FRead Read() {
    FRead R;
    FOnlineFriendsFile::FOnReadFriendsListComplete Done;
    Done.BindLambda([&R](int32 User, bool bOk, const std::string& List, const std::string& Error) {
      ++R.Calls;
      R.bOk = bOk;
      R.Error = Error;
    });
    EXPECT_TRUE(Friends.ReadFriendsList(0, "", std::move(Done)));
    EXPECT_EQ(R.Calls, 0);  // on a later tick
    Friends.Tick(0.016f);
    EXPECT_EQ(R.Calls, 1);
    return R;
  }
  std::vector<std::shared_ptr<FOnlineFriend>> List() {
    std::vector<std::shared_ptr<FOnlineFriend>> Out;
    EXPECT_TRUE(Friends.GetFriendsList(0, "", Out));
    return Out;
  }
  FOnlineFriendsFile Friends;
};
}  // namespace

TEST_F(FriendsFile, APresentFileGivesEachFriendWithPresence) {
  Write(R"({"friends": [
    {"id": "u1", "displayName": "Rex", "realName": "Rex Rider",
     "presence": {"online": true, "playing": true, "playingThisGame": true, "joinable": true,
                  "voice": true, "state": "Away", "status": "In the lobby"}},
    {"id": "u2", "displayName": "Tri\u202eke\u0007", "presence": {"online": false}},
    {"displayName": ""},
    "not a friend"]})");
  FRead R = Read();
  EXPECT_TRUE(R.bOk);
  EXPECT_TRUE(R.Error.empty());
  auto L = List();
  ASSERT_EQ(L.size(), 2u);
  EXPECT_EQ(L[0]->GetUserId(), "u1");
  EXPECT_EQ(L[0]->GetRealName(), "Rex Rider");
  const FOnlineUserPresence& P = L[0]->GetPresence();
  EXPECT_TRUE(P.bIsOnline && P.bIsPlaying && P.bIsPlayingThisGame && P.bIsJoinable && P.bHasVoiceSupport);
  EXPECT_EQ(P.Status.State, EBPOnlinePresenceState::Away);
  EXPECT_EQ(P.Status.StatusStr, "In the lobby");
  EXPECT_EQ(L[1]->GetDisplayName(), "Trike");  // filtered like a player name
  EXPECT_EQ(L[1]->GetPresence().Status.State, EBPOnlinePresenceState::Offline);
}

TEST_F(FriendsFile, NoFileIsNoFriendsAndADamagedFileFailsKeepingTheListReadBefore) {
  FRead Missing = Read();
  EXPECT_TRUE(Missing.bOk);
  EXPECT_TRUE(List().empty());
  Write(R"({"friends": [{"id": "u1", "displayName": "Rex"}]})");
  ASSERT_TRUE(Read().bOk);
  // In turn: JSON cut short, a top level that is no object, friends that is no array, and bytes
  // that are not UTF-8.
  for (const char* Bad : {"{\"friends\": [", "[1, 2]", "{\"friends\": 3}", "\xff\xfe"}) {
    Write(Bad);
    FRead R = Read();
    EXPECT_FALSE(R.bOk) << Bad;
    EXPECT_FALSE(R.Error.empty()) << Bad;
    ASSERT_EQ(List().size(), 1u) << Bad;
    EXPECT_EQ(List()[0]->GetDisplayName(), "Rex");
  }
  // Only local user 0 has a list here.
  EXPECT_FALSE(Friends.ReadFriendsList(1, "", {}));
}
