// Using the held consumable: the behaviour runs on the server and on every
// machine, and a cool-down follows.
#include <gtest/gtest.h>

#include <cmath>

#include "quarbelt/island/Consumables.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "support/IslandTestEnv.h"
#include "support/NetHarness.h"

namespace {
class UTestCountingBehaviour : public UConsumableBehaviour {
 public:
  QB_CLASS(UTestCountingBehaviour, UConsumableBehaviour)
  int Server = 0, Clients = 0;
  FConsumableUsageContext Last;
  // Every machine's run, in order (one shared asset serves every machine of the process).
  std::vector<FConsumableUsageContext> OnClients;

 protected:
  void OnConsumedOnServer(const FConsumableUsageContext& C) override {
    ++Server;
    Last = C;
  }
  void OnConsumedOnClients(const FConsumableUsageContext& C) override {
    ++Clients;
    OnClients.push_back(C);
  }
};

// A replicated actor carrying the interactor, used on behalf of its instigator.
class ATestConsumableUser : public AActor {
 public:
  QB_CLASS(ATestConsumableUser, AActor)
  ATestConsumableUser() {
    bReplicates = true;
    Interator = CreateDefaultSubobject<UConsumableInteratorComponent>("ConsumableInterator");
    Interator->SetIsReplicated(true);
  }
  TObjectPtr<UConsumableInteratorComponent> Interator;
};

// Puts a counting behaviour into a consumable's definition for one test.
struct FScopedCountingBehaviour {
  explicit FScopedCountingBehaviour(UConsumableDefinition* D) : Def(D), Old(D->ConsumableBehaviour) {
    Def->ConsumableBehaviour = Counter;
  }
  ~FScopedCountingBehaviour() { Def->ConsumableBehaviour = Old; }
  UTestCountingBehaviour* Counter = NewObject<UTestCountingBehaviour>(GetTransientPackage());
  UConsumableDefinition* Def;
  TObjectPtr<UConsumableBehaviour> Old;
};

class Consume : public ::testing::Test {
 protected:
  void SetUp() override {
    FEngineBoot::Start();
    ASSERT_TRUE(Island.Ok);
    PS = Island.Player();
    APawn* Pawn = Island.World()->GetFirstPlayerController()->GetPawn();
    ASSERT_TRUE(PS && Pawn);
    Comp = NewObject<UConsumableInteratorComponent>(Pawn);
    Comp->RegisterComponent();
    Catalogue = GEngine->GetEngineSubsystem<UConsumableDefinitionManagerSubsystem>();
  }
  qbtest::FStandaloneIsland Island;
  AIslandPlayerState* PS = nullptr;
  UConsumableInteratorComponent* Comp = nullptr;
  UConsumableDefinitionManagerSubsystem* Catalogue = nullptr;
};
}  // namespace

QB_IMPLEMENT_CLASS_NAMED(UTestCountingBehaviour, "TestCountingBehaviour", "/Game/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ATestConsumableUser, "TestConsumableUser", "/Game/Tests", CLASS_None) {}

TEST_F(Consume, ACoolDownOfThreeSecondsBlocksASecondUseUntilItRunsOut) {
  UConsumableDefinition* Def = Catalogue->GetConsumableDefinitionById("SpeedBoost_C");
  ASSERT_NE(Def, nullptr);
  EXPECT_FLOAT_EQ(Def->CoolDown, 3.f);
  auto* Counter = NewObject<UTestCountingBehaviour>(GetTransientPackage());
  TObjectPtr<UConsumableBehaviour> Old = Def->ConsumableBehaviour;
  Def->ConsumableBehaviour = Counter;

  Comp->ServerConsumeConsumable();  // nothing held yet
  EXPECT_EQ(Counter->Server, 0);
  PS->ServerChangeConsumable("speedboost_c");
  Comp->ServerConsumeConsumable();
  EXPECT_EQ(Counter->Server, 1);
  EXPECT_EQ(Counter->Clients, 1);
  EXPECT_EQ(Counter->Last.World.Get(), Island.World());
  ASSERT_NE(Cast<AIslandDinoCharacter>(Comp->GetOwner()), nullptr);
  EXPECT_EQ(Counter->Last.DinoUser.Get(), Cast<AIslandDinoCharacter>(Comp->GetOwner()));
  Island.Step(60);  // 1 s
  EXPECT_NEAR(Comp->GetCdPercent(), 2.f / 3.f, 0.02f);
  Comp->ServerConsumeConsumable();  // still cooling down
  EXPECT_EQ(Counter->Server, 1);
  Island.Step(125);
  EXPECT_LE(Comp->GetCdPercent(), 0.f);
  Comp->ServerConsumeConsumable();  // again, without being granted again
  EXPECT_EQ(Counter->Server, 2);
  EXPECT_EQ(PS->GetActiveConsumableId(), "speedboost_c");
  Def->ConsumableBehaviour = Old;
}

TEST_F(Consume, ACoolDownOfZeroNeverGivesANaNPercentage) {
  PS->ServerChangeConsumable("firecracker_c");
  Comp->ServerConsumeConsumable();  // the debug behaviour: only the cool-down starts
  EXPECT_FLOAT_EQ(Comp->ConsumableCooldownMax, 0.f);
  for (int i = 0; i < 3; ++i) {
    Island.Step();
    EXPECT_TRUE(std::isfinite(Comp->GetCdPercent()));
    EXPECT_FLOAT_EQ(Comp->GetCdPercent(), 0.f);
  }
}

TEST(NetworkedConsume, OnlyAnIslandControllersUseRunsAndEveryMachineRunsItInItsOwnWorld) {
  qbtest::FNetHarness H;
  ASSERT_TRUE(H.StartHost("DevIsland_Lvl"));
  FGameMachine* Client = H.AddClient("?Name=Ann");
  ASSERT_TRUE(Client && H.StepUntil([&] {
    APlayerController* PC = Client->GetWorld() ? Client->GetWorld()->GetFirstPlayerController() : nullptr;
    return PC && PC->GetPawn();
  }));
  UWorld* HostWorld = H.Host->GetWorld();
  AIslandDinoPlayerController* Ann = nullptr;
  for (auto& P : HostWorld->GetPlayerControllers())
    if (P.Get() && !P->IsLocalController()) Ann = Cast<AIslandDinoPlayerController>(P.Get());
  ASSERT_TRUE(Ann && Ann->GetPawn());
  auto* PS = Ann->GetPlayerState<AIslandPlayerState>();
  ASSERT_NE(PS, nullptr);
  PS->ServerChangeConsumable("speedboost_c");
  auto* Catalogue = GEngine->GetEngineSubsystem<UConsumableDefinitionManagerSubsystem>();
  FScopedCountingBehaviour Swap(Catalogue->GetConsumableDefinitionById("speedboost_c"));
  UTestCountingBehaviour* Counter = Swap.Counter;

  // Ann's client uses the interactor; on the server it acts for a pawn driven by
  // a plain controller that holds Ann's island player state.
  APawn* StrangerPawn = HostWorld->SpawnActor<APawn>();
  AController* Stranger = HostWorld->SpawnActor<AController>();
  ASSERT_TRUE(StrangerPawn && Stranger);
  Stranger->SetPlayerState(PS);
  Stranger->Possess(StrangerPawn);
  auto* User = HostWorld->SpawnActor<ATestConsumableUser>();
  User->SetOwner(Ann);
  User->SetInstigator(StrangerPawn);
  ATestConsumableUser* UserOnClient = nullptr;
  ASSERT_TRUE(H.StepUntil([&] {
    auto Found = Client->GetWorld()->GetActorsOfClass<ATestConsumableUser>();
    UserOnClient = Found.empty() ? nullptr : Found.front();
    return UserOnClient && UserOnClient->GetLocalRole() == ENetRole::AutonomousProxy;
  }));
  UserOnClient->Interator->ServerConsumeConsumable();
  H.Step(20);
  EXPECT_EQ(Counter->Server, 0);
  EXPECT_EQ(Counter->Clients, 0);
  EXPECT_FLOAT_EQ(User->Interator->currentConsumableCooldown, 0.f);

  // For Ann's own dinosaur it runs: on the server, then on every machine in that machine's world.
  User->SetInstigator(Ann->GetPawn());
  UserOnClient->Interator->ServerConsumeConsumable();
  ASSERT_TRUE(H.StepUntil([&] { return Counter->Clients == 2; }));
  H.Step(10);
  EXPECT_EQ(Counter->Server, 1);
  EXPECT_EQ(Counter->Last.World.Get(), HostWorld);
  ASSERT_EQ(Counter->OnClients.size(), 2u);
  EXPECT_EQ(Counter->OnClients[0].World.Get(), HostWorld);
  // A user that is no island dinosaur gives no user, direction or place.
  EXPECT_EQ(Counter->OnClients[0].DinoUser.Get(), nullptr);
  EXPECT_EQ(Counter->OnClients[0].UsagePosition, FVector());
  EXPECT_EQ(Counter->OnClients[1].World.Get(), Client->GetWorld());
  EXPECT_EQ(Counter->OnClients[1].DinoUser.Get(), nullptr);
  EXPECT_EQ(Counter->GetWorld(), Client->GetWorld());  // the last use's world
  EXPECT_GT(User->Interator->currentConsumableCooldown, 0.f);

  // Through the interator the island dinosaur carries, the dinosaur is the user
  // on every machine, seen where the server has it.
  auto* Dino = Cast<AIslandDinoCharacter>(Ann->GetPawn());
  auto* DinoOnClient = Cast<AIslandDinoCharacter>(Client->GetWorld()->GetFirstPlayerController()->GetPawn());
  ASSERT_TRUE(Dino && DinoOnClient && DinoOnClient->GetConsumableInteratorComponent());
  DinoOnClient->UseConsumable();
  ASSERT_TRUE(H.StepUntil([&] { return Counter->Clients == 4; }));
  EXPECT_EQ(Counter->Server, 2);
  EXPECT_EQ(Counter->Last.DinoUser.Get(), Dino);
  EXPECT_EQ(Counter->Last.UsagePosition, Dino->GetActorLocation());
  EXPECT_EQ(Counter->OnClients[2].DinoUser.Get(), Dino);
  EXPECT_EQ(Counter->OnClients[3].DinoUser.Get(), DinoOnClient);
  EXPECT_EQ(Counter->OnClients[3].UsagePosition, Counter->Last.UsagePosition);
  EXPECT_GT(Dino->GetConsumableInteratorComponent()->currentConsumableCooldown, 0.f);
}
