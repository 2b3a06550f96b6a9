/*
 * Fills a panel's resource widgets from the reward in the linked player's island data. Init ties
 * the panel to a player state and subscribes to its update event, so a later broadcast runs the
 * same refresh as the first fill. The refresh pairs reward entries with widgets through the
 * resource catalogue, an engine subsystem.
 */
#include "quarbelt/minigames/RewardWidgets.h"

#include "engine/gameframework/Engine.h"

void UPlayerRewardPanel::BindWidgets() {
  BindWidget(WoodResourceWidget, "WoodResourceWidget");
  BindWidget(RockResourceWidget, "RockResourceWidget");
  BindWidget(GasResourceWidget, "GasResourceWidget");
}

// Unbinding from the old state comes before the link is replaced; without it a second Init would
// leave the panel refreshing on the former player's updates, or bound twice to the same one.
void UPlayerRewardPanel::Init(ACustomPlayerState* PlayerState, int32 NewPosition) {
  Position = NewPosition;
  if (ACustomPlayerState* Old = LinkedPlayerState.Get()) Old->OnIslandDataUpdated.RemoveAll(this);
  LinkedPlayerState = PlayerState;
  UpdateResourceRewards({});
  if (!PlayerState) return;
  PlayerState->OnIslandDataUpdated.AddUObject(this, &ThisClass::UpdateResourceRewards);
  UpdateResourceRewards(PlayerState->GetIslandData());
}

void UPlayerRewardPanel::UpdateResourceRewards(FIslandPlayerDTO) {
  auto* Catalogue = GEngine ? GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>() : nullptr;
  ACustomPlayerState* PS = LinkedPlayerState.Get();
  if (!Catalogue || !PS) return;
  for (const FResourceCount& Entry : PS->GetIslandData().Reward.RewardedResourcesIds) {
    UResourceElement* Element = Catalogue->GetResourceElementById(Entry.ResourceElementId);
    if (!Element) continue;
    for (UMinigameRewardResourceWidget* W : {WoodResourceWidget.Get(), RockResourceWidget.Get(), GasResourceWidget.Get()}) {
      // Matched by pointer: a widget takes an entry only if it holds the very object the catalogue
      // returns for the id.
      if (!W || W->GetResourceElement() != Element) continue;
      W->SetResourceCount(Entry.Count);
      // A count of 3 shows the widget without letting it take clicks itself; a count of 0 takes it
      // out of the layout.
      W->SetVisibility(Entry.Count > 0 ? ESlateVisibility::SelfHitTestInvisible : ESlateVisibility::Collapsed);
      break;
    }
  }
}

QB_IMPLEMENT_CLASS(UMinigameRewardResourceWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("ResourceElement", &ThisClass::ResourceElement, CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("ResourceCount", &ThisClass::ResourceCount, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
}

QB_IMPLEMENT_CLASS(UPlayerRewardPanel, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("WoodResourceWidget", &ThisClass::WoodResourceWidget, CPF_None);
  C.Property("RockResourceWidget", &ThisClass::RockResourceWidget, CPF_None);
  C.Property("GasResourceWidget", &ThisClass::GasResourceWidget, CPF_None);
  C.Property("LinkedPlayerState", &ThisClass::LinkedPlayerState, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("Position", &ThisClass::Position, CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Function("Init").Callable();
  C.Function("UpdateResourceRewards");
}

QB_IMPLEMENT_CLASS(URewardWidget, QB_PACKAGE_GAME, CLASS_None) {}
