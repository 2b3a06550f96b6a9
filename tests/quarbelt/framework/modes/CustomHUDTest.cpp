// The HUD that shows the widget content chose, for its local player only.
#include <gtest/gtest.h>

#include "engine/runtime/GameMachine.h"
#include "quarbelt/framework/modes/CustomHUD.h"

TEST(CustomHUDTest, ShowsItsWidgetOnlyWithAClassAndALocalOwner) {
  FGameMachine M;
  ASSERT_TRUE(M.OpenStandalone("DevArena_Lvl"));
  UWorld* W = M.GetWorld();
  APlayerController* Local = W->GetFirstPlayerController();
  ASSERT_TRUE(Local && Local->IsLocalController());
  // The assert below confirms that a controller spawned this way is not local, so it can stand for
  // an owner on another machine.
  auto* Remote = W->SpawnActor<APlayerController>();
  ASSERT_FALSE(Remote->IsLocalController());
  struct Case {
    const char* What;
    APlayerController* Owner;
    UClass* Widget;
    bool bShown;
  };
  for (Case C : {Case{"local owner", Local, UUserWidget::StaticClass(), true},
                 {"no widget class", Local, nullptr, false},
                 {"owner elsewhere", Remote, UUserWidget::StaticClass(), false},
                 {"no owner", nullptr, UUserWidget::StaticClass(), false}}) {
    // Spawning is deferred so that the widget class is in place before the HUD begins play in
    // FinishSpawning. A plain spawn would finish before the test could set the field.
    auto* HUD = W->SpawnActorDeferred<ACustomHUD>(nullptr, FTransform(), C.Owner);
    HUD->widgetToDisplay = C.Widget;
    W->FinishSpawning(HUD);
    UUserWidget* Shown = HUD->GetDisplayedWidget();
    EXPECT_EQ(Shown != nullptr, C.bShown) << C.What;
    // The checks below read the widget, so the cases that show none stop here.
    if (!Shown) continue;
    EXPECT_TRUE(Shown->IsInViewport());
    EXPECT_EQ(Shown->GetZOrder(), 0);
    EXPECT_EQ(Shown->GetOwningPlayer(), Local);
  }
}
