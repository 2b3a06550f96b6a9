/*
 * Feeds the island's HUD from game data and leaves the drawing to content events. At
 * initialisation it fills the score board with the players already present and listens for
 * arrivals and departures. BindToPlayerState subscribes to later changes, while InitWidget pushes
 * the current values through the same handlers, so both are needed for a display that starts right
 * and stays right. Native handlers stand in between only where data must be translated, such as
 * resource ids into catalogue elements. The inventory slot and resource icon widgets are small
 * companions.
 */
#include "quarbelt/island/IslandMainWidget.h"

#include "engine/gameframework/Engine.h"
#include "engine/ui/UserWidget.h"
#include "engine/world/World.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"

namespace {
// Null when the widget has no world or the game state is of another kind; callers check the
// result.
AIslandGameState* IslandGameStateOf(const UWidget& W) {
  UWorld* World = W.GetWorld();
  return World ? Cast<AIslandGameState>(World->GetGameState()) : nullptr;
}
}  // namespace

void UIslandMainWidget::BindWidgets() {
  BindWidget(ScoreBoardWidget, "ScoreBoardWidget", /*bOptional=*/true);
  BindWidget(UpgradesPanel, "UpgradesPanel", /*bOptional=*/true);
}

void UIslandMainWidget::NativeOnInitialized() {
  Super::NativeOnInitialized();
  AIslandGameState* GS = IslandGameStateOf(*this);
  if (!IsValid(GS)) return;
  // The add event tells only of players who join later, so those already present are entered by
  // hand first.
  for (AIslandPlayerState* PS : GS->GetIslandPlayerState())
    if (UIslandScoreBoardWidget* Board = ScoreBoardWidget.Get()) Board->AddPlayerState(PS);
  GS->OnPlayerStateAdd.AddUniqueDynamic(this, &UIslandMainWidget::OnPlayerStateAdded);
  GS->OnPlayerStateRemove.AddUniqueDynamic(this, &UIslandMainWidget::OnPlayerStateRemoved);
}

void UIslandMainWidget::BindToPlayerState(AIslandPlayerState* PS) {
  if (!IsValid(PS)) return;
  // Unique binding makes a second call for the same player state harmless: each handler still runs
  // once per broadcast. Binding alone delivers no current value.
  PS->OnResourceChanged.AddUniqueDynamic(this, &UIslandMainWidget::OnResourceCountUpdate);
  PS->OnCarryingResourceChanged.AddUniqueDynamic(this, &UIslandMainWidget::OnCarryingResourcesChanged);
  PS->OnInventorySizeChanged.AddUniqueDynamic(this, &UIslandMainWidget::OnInventorySizeChangedBase);
  PS->OnConsumableChanged.AddUniqueDynamic(this, &UIslandMainWidget::OnActiveConsumableChanged);
  PS->OnUpgradesChanged.AddUniqueDynamic(this, &UIslandMainWidget::OnUpgradesChanged);
  if (AIslandGameState* GS = IslandGameStateOf(*this); IsValid(GS))
    GS->OnTimerUpdated.AddUniqueDynamic(this, &UIslandMainWidget::OnMinigameTimerUpdated);
}

void UIslandMainWidget::InitWidget(AIslandPlayerState* PS) {
  if (!IsValid(PS)) return;
  OnInventorySizeChanged(PS->GetInventorySize());
  OnCarryingResourcesChanged(PS->GetCarriedResource());
  OnActiveConsumableChanged(PS->GetActiveConsumableId());
  // One call per kind of resource, the same shape in which the change delegate reports them.
  for (const FResourceCount& C : PS->GetResourceCounts()) OnResourceCountUpdate(C);
  OnUpgradesChanged(PS->GetDinoUpgrades());
}

// Ids the catalogue does not know are dropped and later ones move up: three ids with an unknown
// second give two elements, the third id's at index 1. The event is sent even with an empty list,
// so content can clear its slots.
void UIslandMainWidget::OnCarryingResourcesChanged(const std::vector<std::string>& Ids) {
  std::vector<UResourceElement*> Elements;
  if (auto* Catalogue = GEngine ? GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>() : nullptr)
    for (const std::string& Id : Ids)
      if (UResourceElement* E = Catalogue->GetResourceElementById(Id)) Elements.push_back(E);
  OnCarryingResourcesElementsChanged(Elements);
}

void UIslandMainWidget::OnInventorySizeChangedBase(int32 Size) { OnInventorySizeChanged(Size); }

void UIslandMainWidget::OnUpgradesChanged(const std::vector<FDinoUpgrade>& Upgrades) {
  UIslandUpgradesPanelWidget* Panel = UpgradesPanel.Get();
  if (!Panel) return;
  // Runs over the panel's widgets, not the upgrades, so leftover slots are reset: with five
  // widgets and two upgrades, indices 2 to 4 get an empty upgrade. Upgrades beyond the last widget
  // are not shown.
  for (size_t i = 0; i < Panel->UpgradeWidgets.size(); ++i) {
    UIslandUpgradeWidget* Slot = Panel->UpgradeWidgets[i].Get();
    if (!IsValid(Slot)) continue;
    if (i < Upgrades.size()) Slot->Upgrade = Upgrades[i];
    else Slot->Upgrade = FDinoUpgrade{};
  }
}

void UIslandMainWidget::OnPlayerStateAdded(APlayerState* PS) {
  // Only island player states go on the board; removal needs no cast because it takes the base
  // type.
  auto* Island = Cast<AIslandPlayerState>(PS);
  if (Island && ScoreBoardWidget) ScoreBoardWidget->AddPlayerState(Island);
}

void UIslandMainWidget::OnPlayerStateRemoved(APlayerState* PS) {
  if (ScoreBoardWidget) ScoreBoardWidget->RemovePlayerState(PS);
}

void UIslandInventorySlotWidget::ChangeResourceInSlot(UResourceElement* E) {
  // Stored before the event, so content that reads the slot while handling it sees the new
  // element.
  ElementInSlot = E;
  OnResourceInSlotChanged(E);
}

void UResourceElementWidget::BindWidgets() { BindWidget(ResourceIcon, "ResourceIcon", /*bOptional=*/true); }

void UResourceElementWidget::NativeOnInitialized() {
  Super::NativeOnInitialized();
  UResourceElement* E = ResourceElement.Get();
  UImage* Icon = ResourceIcon.Get();
  // The element must be set before initialisation; without it the layout's own image stays.
  if (!E || !Icon) return;
  // The new brush takes the size the layout gave the old one, so the icon does not jump to the
  // texture's size. Fractions are cut off: 64.5 becomes 64.
  const FVector2D Size = Icon->Brush.ImageSize;
  Icon->SetBrush(UWidgetBlueprintLibrary::MakeBrushFromTexture(E->icon.Get(), int32(Size.X), int32(Size.Y)));
}

QB_IMPLEMENT_ENUM(UIslandInventorySlotType, QB_PACKAGE_GAME, CenterSlot, LeftSlot, RightSlot)

QB_IMPLEMENT_CLASS(UIslandMainWidget, QB_PACKAGE_GAME, CLASS_None) {
  constexpr uint32 Read = CPF_BlueprintVisible | CPF_BlueprintReadOnly;
  C.Property("ScoreBoardWidget", &ThisClass::ScoreBoardWidget, Read);
  C.Property("UpgradesPanel", &ThisClass::UpgradesPanel, Read);
  for (const char* Native : {"OnCarryingResourcesChanged", "OnInventorySizeChangedBase", "OnUpgradesChanged",
                             "OnPlayerStateAdded", "OnPlayerStateRemoved"})
    C.Function(Native);
  // Registered as events so that content can supply the drawing; the native bodies are empty.
  for (const char* Event : {"OnResourceCountUpdate", "OnCarryingResourcesElementsChanged", "OnInventorySizeChanged",
                            "OnActiveConsumableChanged", "OnMinigameTimerUpdated"})
    C.Function(Event, EFunctionKind::Event);
}
QB_IMPLEMENT_CLASS(UIslandInventorySlotWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("ElementInSlot", &ThisClass::ElementInSlot, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("SlotType", &ThisClass::SlotType, CPF_Edit | CPF_BlueprintVisible);
  C.Function("ChangeResourceInSlot").Callable();
  C.Function("OnResourceInSlotChanged", EFunctionKind::Event);
}
QB_IMPLEMENT_CLASS(UResourceElementWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("ResourceElement", &ThisClass::ResourceElement, CPF_Edit | CPF_BlueprintVisible);
  C.Property("ResourceIcon", &ThisClass::ResourceIcon, CPF_BlueprintVisible);
  C.Function("UpdateResourceCount", EFunctionKind::Event).Callable();
}
