/*
 * Builds menus of a chosen shape for tests, and two settings to run them in: a bare world with a
 * local player, or a whole game machine driven by scripted keys. A test sets NextMenuShape first
 * and creates the menu after it, because InitNavigationGrid reads that shared shape while it lays
 * out the buttons and the grid. The menus count navigation calls before passing them to the real
 * ones, and write validate and cancel to the shared MenuLog.
 */
#pragma once
// A menu whose grid is built from a shape (widgets per column), and a local
// player in a bare world to own it.
#include "engine/assets/SoundWave.h"
#include "engine/input/InputComponent.h"
#include "engine/runtime/GameMachine.h"
#include "engine/world/World.h"
#include "quarbelt/menus/MenuHUD.h"
#include "quarbelt/menus/toolkit/MenuWidget.h"

namespace qbtest {
struct FMenuShape {
  // {3} is one column of three widgets, {1, 3} two columns of which the second has three rows;
  // empty gives a grid without columns.
  std::vector<int> Columns;
  bool bWrapColumns = false, bWrapRows = false;
  FWidgetGridIndex Default{};  // {-1,-1}: none; {9,9}: a widget outside the grid
};
inline FMenuShape NextMenuShape;
inline std::vector<std::string> MenuLog;
}  // namespace qbtest

class UTestMenu : public UMenuWidget {
 public:
  QB_CLASS(UTestMenu, UMenuWidget)
  std::vector<std::vector<UMenuButton*>> Buttons;
  TObjectPtr<UMenuButton> Outsider;
  int32 Validated = 0, Cancelled = 0, Rights = 0, Lefts = 0, Ups = 0, Downs = 0;
  void OnValidate() override { ++Validated; qbtest::MenuLog.push_back(GetName() + " validate"); }
  void OnCancel() override { ++Cancelled; qbtest::MenuLog.push_back(GetName() + " cancel"); }
  void NavigateRight() override { ++Rights; Super::NavigateRight(); }
  void NavigateLeft() override { ++Lefts; Super::NavigateLeft(); }
  void NavigateUp() override { ++Ups; Super::NavigateUp(); }
  void NavigateDown() override { ++Downs; Super::NavigateDown(); }
  void InitNavigationGrid() override {
    const qbtest::FMenuShape& S = qbtest::NextMenuShape;
    // This can run again on the same menu: the buttons of the first run then go into the new grid,
    // so a shape changed since alters only the wrapping and the default.
    if (Buttons.empty()) {
      for (int N : S.Columns) {
        Buttons.emplace_back();
        for (int r = 0; r < N; ++r) Buttons.back().push_back(UUserWidget::Create<UMenuButton>(GetOwningPlayer()));
      }
      Outsider = UUserWidget::Create<UMenuButton>(GetOwningPlayer());
    }
    UNavigationGrid* G = CreateNavigationGrid();
    G->WrapColumnNavigation = S.bWrapColumns;
    G->WrapRowNavigation = S.bWrapRows;
    for (auto& Col : Buttons) {
      UNavigationColumn* C = G->AddColumn();
      for (UMenuButton* B : Col) C->AddWidget(B);
    }
    // Column 9 alone picks the outsider; any other default must name a column and row the shape
    // has, since both are used directly as indices.
    if (S.Default.Column == 9) G->DefaultSelectedWidget = Outsider.Get();
    else if (S.Default.Column >= 0) G->DefaultSelectedWidget = Buttons[size_t(S.Default.Column)][size_t(S.Default.Row)];
  }
};

class UTestOtherMenu : public UTestMenu {
 public:
  QB_CLASS(UTestOtherMenu, UTestMenu)
};

namespace qbtest {
struct FLocalPlayerWorld {
  UWorld* World = nullptr;
  APlayerController* PC = nullptr;
  explicit FLocalPlayerWorld(UClass* ControllerClass = nullptr) {
    World = NewObject<UWorld>();
    World->BeginPlay();
    PC = Cast<APlayerController>(
        World->SpawnActor(ControllerClass ? ControllerClass : APlayerController::StaticClass(), FTransform()));
    PC->SetAsLocalPlayerController(true);
  }
  ~FLocalPlayerWorld() {
    // Viewports are looked up by world, so this one is dropped while its world still stands.
    FViewport::Forget(World);
    World->CleanupWorld();
  }
};
}  // namespace qbtest

namespace qbtest {
// A machine on a front-end map, its player's keys scripted; frames at 60 Hz.
struct FMenuMachine {
  std::unique_ptr<FGameMachine> M = std::make_unique<FGameMachine>();
  std::shared_ptr<FScriptedInputSource> Keys = std::make_shared<FScriptedInputSource>();
  FMenuMachine() { M->GetGameInstance()->SetLocalInputSource(Keys); }
  bool Open(const std::string& Map) {
    if (!M->OpenStandalone(Map)) return false;
    Frames(1);
    return true;
  }
  void Frames(int N) {
    for (int i = 0; i < N; ++i) M->Tick(1.f / 60.f);
  }
  // A key pressed for a frame and released the next: menu actions fire on the release.
  void Tap(const char* Key) {
    Keys->Press(FName(Key));
    Frames(1);
    Keys->Release(FName(Key));
    Frames(1);
  }
  // A missing world, player or HUD of type T gives null, so Top can be asked before a map is open.
  template <class T = AMenuHUD>
  T* HUD() const {
    UWorld* W = M->GetWorld();
    APlayerController* PC = W ? W->GetFirstPlayerController() : nullptr;
    return PC ? Cast<T>(PC->GetHUD()) : nullptr;
  }
  UMenuWidget* Top() const { return HUD() ? HUD()->GetTopWidget() : nullptr; }
  std::string MapName() const { return M->GetWorld() ? M->GetWorld()->GetMapName().ToString() : std::string(); }
};
}  // namespace qbtest
