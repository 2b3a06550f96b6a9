// Interacting across a real host and client over a link that delays, loses,
// duplicates and reorders: the client walks up to the dev island's bell with
// its keys, sees the tooltip and outline (the host does not), rings it, and
// the server turns down what it should not take from the client.
#include <gtest/gtest.h>

#include "content/Blueprints/IslandContentClasses.h"
#include "engine/audio/AudioDevice.h"
#include "engine/gameframework/MeshComponents.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "support/NetHarness.h"

namespace {
using qbtest::FNetHarness;

AIslandDinoCharacter* DinoOf(FGameMachine& M) {
  APlayerController* PC = M.GetWorld() ? M.GetWorld()->GetFirstPlayerController() : nullptr;
  return PC ? Cast<AIslandDinoCharacter>(PC->GetPawn()) : nullptr;
}
AIslandInteractible* Bell(FGameMachine& M) {
  return Cast<AIslandInteractible>(M.GetWorld()->FindActorByName(FName("Bell_Spawn")));
}
int32 Rings(AIslandInteractible* B) {
  auto* Bell = Cast<ABP_IslandBell>(B);
  return Bell ? Bell->GetTimesRung() : -1;
}
UStaticMeshComponent* MeshOf(AIslandInteractible* B) { return B->FindComponentByClass<UStaticMeshComponent>(); }
bool TooltipShown(AIslandInteractible* B) {
  UWidgetComponent* T = B->GetTooltipComponent();
  return T && T->IsOnScreen() && T->GetUserWidgetObject() && T->GetUserWidgetObject()->IsInViewport();
}
}  // namespace

TEST(NetworkedInteraction, AClientWalksUpRingsTheBellAndTheServerRefusesWhatItShouldNotTake) {
  FNetHarness H;
  FLinkConditions Bad;
  Bad.Latency = 0.05f;
  Bad.Jitter = 0.02f;
  Bad.Loss = 0.05f;
  Bad.Duplicate = 0.05f;
  Bad.Reorder = 0.05f;
  H.Net.SetConditions(Bad);
  H.Net.SetSeed(7);
  ASSERT_TRUE(H.StartHost("DevIsland_Lvl"));
  FGameMachine* C = H.AddClient("?Name=Ann");
  ASSERT_NE(C, nullptr);
  ASSERT_TRUE(H.StepUntil([&] { return DinoOf(*C) && Bell(*C); }));
  H.Step(60);
  AIslandDinoCharacter* Mine = DinoOf(*C);
  auto* Keys = new FScriptedInputSource;
  C->GetGameInstance()->SetLocalInputSource(std::shared_ptr<IInputSource>(Keys));
  AIslandInteractible* OnClient = Bell(*C);
  AIslandInteractible* OnHost = Bell(*H.Host);
  AIslandDinoCharacter* AnnOnHost =
      Cast<AIslandDinoCharacter>(H.Host->GetNetDriver()->FindActorByGUID(C->GetNetDriver()->GetGUID(Mine)));
  ASSERT_TRUE(OnClient && OnHost && AnnOnHost);
  UIslandInteractorComponent* ServerSide = AnnOnHost->GetInteractorComp();
  UIslandInteractorComponent* ClientSide = Mine->GetInteractorComp();
  EXPECT_EQ(ServerSide->GetNearestInteractible(), nullptr);
  EXPECT_FALSE(TooltipShown(OnClient));

  // Walk with the keys (the camera looks along +X: W forward, D right) until
  // the server's choice reaches the client.
  auto WalkTowards = [&](const FVector& Goal) {
    const FVector D = Goal - Mine->GetActorLocation();
    Keys->SetKey("W", D.X > 20.f ? 1.f : 0.f);
    Keys->SetKey("S", D.X < -20.f ? 1.f : 0.f);
    Keys->SetKey("D", D.Y > 20.f ? 1.f : 0.f);
    Keys->SetKey("A", D.Y < -20.f ? 1.f : 0.f);
  };
  ASSERT_TRUE(H.StepUntil([&] {
    WalkTowards(OnClient->GetActorLocation());
    return ClientSide->GetNearestInteractible() == OnClient && OnClient->GetIsInRangeOfLocalPlayer();
  }, 900));
  Keys->ReleaseAll();
  H.Step(10);
  // The client's lists are the server's, sent to the owner only.
  EXPECT_EQ(ServerSide->GetNearestInteractible(), OnHost);
  ASSERT_EQ(ClientSide->GetInRangeInteractibles().size(), 1u);
  EXPECT_EQ(ClientSide->GetInRangeInteractibles()[0].Get(), OnClient);
  // Highlighted for Ann on her machine only.
  EXPECT_TRUE(TooltipShown(OnClient));
  EXPECT_TRUE(MeshOf(OnClient)->GetRenderCustomDepth());
  EXPECT_EQ(MeshOf(OnClient)->GetCustomDepthStencilValue(), 5);
  EXPECT_FALSE(OnHost->GetIsInRangeOfLocalPlayer());
  EXPECT_FALSE(TooltipShown(OnHost));
  EXPECT_FALSE(MeshOf(OnHost)->GetRenderCustomDepth());

  // A press of the key rings it once, seen and heard on both machines.
  auto& Audio = FAudioDevice::Get();
  const size_t HeardOnHost = Audio.CountRecentEventsIn(H.Host->GetWorld(), EAudioEvent::PlayAtLocation, "S_BellRing");
  const size_t HeardOnClient = Audio.CountRecentEventsIn(C->GetWorld(), EAudioEvent::PlayAtLocation, "S_BellRing");
  Keys->Press("E");
  H.Step();
  Keys->Release("E");
  ASSERT_TRUE(H.StepUntil([&] { return Rings(OnClient) == 1; }));
  H.Step(30);
  EXPECT_EQ(Rings(OnHost), 1);
  EXPECT_EQ(Audio.CountRecentEventsIn(H.Host->GetWorld(), EAudioEvent::PlayAtLocation, "S_BellRing"), HeardOnHost + 1);
  EXPECT_EQ(Audio.CountRecentEventsIn(C->GetWorld(), EAudioEvent::PlayAtLocation, "S_BellRing"), HeardOnClient + 1);

  // While harvesting the server takes no interaction, even one sent past the client's own gate.
  auto* AnnController = Cast<AIslandDinoPlayerController>(AnnOnHost->GetController());
  ASSERT_NE(AnnController, nullptr);
  AnnController->bIsHarvesting = true;
  ASSERT_TRUE(H.StepUntil([&] { return Cast<AIslandDinoPlayerController>(Mine->GetController())->bIsHarvesting; }));
  Keys->Press("E");
  H.Step();
  Keys->Release("E");
  ClientSide->ServerInteractWithNearestInteractible();
  H.Step(60);
  EXPECT_EQ(Rings(OnHost), 1);
  AnnController->bIsHarvesting = false;
  H.Step(30);

  // The interactible's own server stage is for server code only: a client
  // made to think it owns the bell sends it, and the server turns it down.
  const int32 RefusedBefore = H.Host->GetNetDriver()->GetCounters().RefusedCalls;
  OnClient->SetRole(ENetRole::AutonomousProxy);
  OnClient->InteractOnServer(Mine);
  OnClient->SetRole(ENetRole::SimulatedProxy);
  H.Step(60);
  EXPECT_EQ(Rings(OnHost), 1);
  EXPECT_GT(H.Host->GetNetDriver()->GetCounters().RefusedCalls, RefusedBefore);
  EXPECT_TRUE(C->IsConnected());

  // Out of range: the highlight goes, and asking anyway changes nothing.
  ASSERT_TRUE(H.StepUntil([&] {
    WalkTowards(OnClient->GetActorLocation() + FVector(0, -700, 0));
    return ClientSide->GetNearestInteractible() == nullptr && !OnClient->GetIsInRangeOfLocalPlayer();
  }, 900));
  Keys->ReleaseAll();
  H.Step(10);
  EXPECT_FALSE(TooltipShown(OnClient));
  EXPECT_FALSE(MeshOf(OnClient)->GetRenderCustomDepth());
  ClientSide->ServerInteractWithNearestInteractible();
  H.Step(60);
  EXPECT_EQ(Rings(OnHost), 1);
  EXPECT_EQ(Rings(OnClient), 1);
}

TEST(NetworkedInteraction, AStunShowsOnEveryMachineForAsLongAsItLastsAndAClientCannotGrantOne) {
  FNetHarness H;
  ASSERT_TRUE(H.StartHost("DevIsland_Lvl"));
  FGameMachine* C = H.AddClient("?Name=Ann");
  ASSERT_TRUE(C && H.StepUntil([&] { return DinoOf(*C) != nullptr; }));
  H.Net.SetLatency(0.05f);
  H.Step(30);
  AIslandDinoCharacter* Mine = DinoOf(*C);
  auto* OnHost =
      Cast<AIslandDinoCharacter>(H.Host->GetNetDriver()->FindActorByGUID(C->GetNetDriver()->GetGUID(Mine)));
  ASSERT_TRUE(OnHost);
  int HeardOnClient = 0;
  Mine->OnDinoStuned.AddLambda([&] { ++HeardOnClient; });

  // A client's own request is a grant: refused unless the host allows debug commands.
  Mine->ServerTemporaryStun(2.f);
  H.Step(30);
  EXPECT_FALSE(OnHost->IsStuned());

  OnHost->ServerTemporaryStun(2.f);
  ASSERT_TRUE(H.StepUntil([&] { return Mine->IsStuned() && Mine->GetStunFXComponent()->IsActive(); }, 60));
  EXPECT_EQ(HeardOnClient, 1);
  for (AIslandDinoCharacter* D : {OnHost, Mine}) {
    EXPECT_TRUE(D->GetStunFXComponent()->IsActive());
    EXPECT_TRUE(D->GetStunAudio()->IsPlaying());
  }
  H.Step(60);
  EXPECT_TRUE(Mine->GetStunAudio()->IsPlaying());
  ASSERT_TRUE(H.StepUntil([&] { return !Mine->IsStuned(); }, 120));
  H.Step();
  for (AIslandDinoCharacter* D : {OnHost, Mine}) {
    EXPECT_FALSE(D->GetStunFXComponent()->IsActive());
    EXPECT_FALSE(D->GetStunAudio()->IsPlaying());
  }
}
