// Random and truncated payloads of every replication kind, fed to a live
// server's and a live client's net driver: each is refused or applied, never a
// crash, and the game goes on. (The packet decoder has its own fuzz target.)
#include <gtest/gtest.h>

#include "engine/core/Random.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "support/NetHarness.h"

namespace {
using qbtest::FNetHarness;

std::vector<uint8> RandomBytes(FSeededRandom& R, size_t MaxLen) {
  std::vector<uint8> B(size_t(R.Rand()) % (MaxLen + 1));
  for (auto& b : B) b = uint8(R.Rand());
  return B;
}
}  // namespace

TEST(NetDriverGarbage, RandomPayloadsAreRefusedOrAppliedAndTheGameGoesOn) {
  FNetHarness H;
  ASSERT_TRUE(H.StartHost("DevArena_Lvl"));
  FGameMachine* C = H.AddClient("?Name=Pip");
  ASSERT_TRUE(H.StepUntil([&] { return C->GetWorld() && C->GetWorld()->GetFirstPlayerController(); }));
  UNetDriver* Server = H.Host->GetNetDriver();
  UNetDriver* Client = C->GetNetDriver();
  ASSERT_TRUE(Server && Client);
  int32 ConnId = int32(Server->GetClientConnections().front()->ConnectionId);
  int32 ServerConnOnClient = int32(C->GetEndpoint()->GetServerConnection()->GetId());

  // Real messages to cut short: what the server would send the client next.
  std::vector<std::pair<ENetMessageKind, std::vector<uint8>>> Captured;
  auto OldHook = Server->SendHook;
  Server->SendHook = [&](int32 Id, ENetMessageKind K, std::vector<uint8> P, bool R) {
    Captured.emplace_back(K, P);
    OldHook(Id, K, std::move(P), R);
  };
  H.Step(5);
  Server->SendHook = OldHook;

  FSeededRandom Rng(7);
  const ENetMessageKind ToServer[] = {ENetMessageKind::TravelDone, ENetMessageKind::RemoteCall, ENetMessageKind::ClientMove,
                                      ENetMessageKind::PropsAck};
  const ENetMessageKind ToClient[] = {ENetMessageKind::ActorSpawn, ENetMessageKind::ActorProps, ENetMessageKind::ActorDestroy,
                                      ENetMessageKind::RemoteCall, ENetMessageKind::ActorOwner, ENetMessageKind::MoveCorrect};
  for (int i = 0; i < 3000; ++i) {
    auto Bytes = RandomBytes(Rng, 64);
    Server->ReceiveMessage(ConnId, ToServer[i % 4], Bytes);
    Client->ReceiveMessage(ServerConnOnClient, ToClient[i % 6], Bytes);
  }
  for (auto& [Kind, Payload] : Captured)
    for (size_t Cut = 0; Cut < Payload.size(); ++Cut)
      Client->ReceiveMessage(ServerConnOnClient, Kind, std::span<const uint8>(Payload.data(), Cut));
  EXPECT_GT(Server->GetCounters().MalformedMessages, 0);
  EXPECT_GT(Client->GetCounters().MalformedMessages, 0);

  // Both sides still play: a countdown started now reaches the client.
  auto* HostGS = Cast<ACustomGameState>(H.Host->GetWorld()->GetGameState());
  auto* ClientGS = Cast<ACustomGameState>(C->GetWorld()->GetGameState());
  ASSERT_TRUE(HostGS && ClientGS);
  HostGS->ServerStartTimer(30.f);
  EXPECT_TRUE(H.StepUntil([&] { return !ClientGS->IsTimerPaused() && ClientGS->GetTimer() > 25.f; }));
  EXPECT_TRUE(C->IsConnected());
}
