/*
 * Fills the island's widgets: the main screen, the score board, the delivery tasks and the
 * tutorial. BindWidgets connects members to widgets named in the layout, and NativeOnInitialized
 * hooks up the buttons. After that, data arrives in one of two ways: through update calls that
 * rewrite a text or icon, or through NativeTick, which reads the current state again. Resource ids
 * become names and icons through the engine's resource subsystem, and the helpers accept missing
 * widgets, resources and panels.
 */
#include "content/Blueprints/IslandWidgetContentClasses.h"

#include <cmath>

#include "engine/gameframework/Engine.h"
#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"

namespace {
// Null when there is no engine; callers check for it.
UResourceElementManagerSubsystem* Resources() {
  return GEngine ? GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>() : nullptr;
}
UResourceElement* ResourceById(const std::string& Id) {
  UResourceElementManagerSubsystem* R = Resources();
  return R ? R->GetResourceElementById(Id) : nullptr;
}
std::string DisplayNameOf(const std::string& ResourceId) {
  UResourceElement* E = ResourceById(ResourceId);
  // Falls back to the id itself, so an unknown resource or one without a display name still shows
  // something readable.
  return E && !E->displayName.empty() ? E->displayName : ResourceId;
}
// The user widgets of class T in a panel, in order.
template <class T>
std::vector<T*> ChildrenOf(const UPanelWidget* Panel) {
  std::vector<T*> Out;
  if (!Panel) return Out;
  for (int32 i = 0; i < Panel->GetChildrenCount(); ++i)
    if (auto* C = Cast<T>(Panel->GetChildAt(i))) Out.push_back(C);
  return Out;
}
void SetText(UTextBlock* T, const std::string& S) {
  if (T) T->SetText(FText::FromString(S));
}
}  // namespace

// ---- main widget ------------------------------------------------------------------

void UWBP_InventorySlot::BindWidgets() { BindWidget(SlotIcon, "SlotIcon"); }

void UWBP_InventorySlot::OnResourceInSlotChanged(UResourceElement* E) {
  if (!SlotIcon) return;
  SlotIcon->SetBrush(UWidgetBlueprintLibrary::MakeBrushFromTexture(E ? E->icon.Get() : nullptr, 64, 64));
  // Hidden rather than collapsed, so an empty slot keeps its place and the row does not shift.
  SlotIcon->SetVisibility(E ? ESlateVisibility::HitTestInvisible : ESlateVisibility::Hidden);
}

void UWBP_ResourceLine::BindWidgets() {
  // The base class binds its own widgets first; leaving this call out would lose them.
  Super::BindWidgets();
  BindWidget(CountText, "CountText");
}

void UWBP_ResourceLine::UpdateResourceCount(int32 N) { SetText(CountText, std::to_string(N)); }

void UWBP_UpgradeSlot::BindWidgets() { BindWidget(UpgradeText, "UpgradeText"); }

void UWBP_UpgradeSlot::NativeTick(float DeltaTime) {
  Super::NativeTick(DeltaTime);
  if (!UpgradeText) return;
  // Tiers count from 0 but are shown from 1, so tier 0 reads "Mk1". The text is read again each
  // tick, so a changed upgrade shows without a separate call.
  SetText(UpgradeText, HasAnUpgrade() ? Upgrade.UpgradeId + " Mk" + std::to_string(int(Upgrade.CurrentTier) + 1) : "");
}

void UWBP_UpgradesPanel::NativeOnInitialized() {
  Super::NativeOnInitialized();
  // Rebuilt from the direct children of the root, in layout order. Clearing first avoids
  // duplicates, and a root that is not a panel leaves the list empty.
  UpgradeWidgets.clear();
  for (auto* S : ChildrenOf<UIslandUpgradeWidget>(Cast<UPanelWidget>(GetRootWidget()))) UpgradeWidgets.push_back(S);
}

void UWBP_PlayerScoreLine::BindWidgets() {
  BindWidget(PlayerNameText, "PlayerNameText");
  BindWidget(EnergyText, "EnergyText");
}

void UWBP_PlayerScoreLine::Refresh() {
  AIslandPlayerState* PS = GetPlayerState();
  // A line without a player collapses and takes up no room.
  SetVisibility(PS ? ESlateVisibility::SelfHitTestInvisible : ESlateVisibility::Collapsed);
  SetText(PlayerNameText, PS ? PS->GetPlayerName() : "");
  SetText(EnergyText, PS ? std::to_string(PS->GetEnergyCount()) : "");
}

std::vector<UWBP_PlayerScoreLine*> UWBP_ScoreBoard::GetLines() const {
  // Looked up by name at each call instead of being bound. Without a panel called "Lines" the
  // board has no lines.
  return ChildrenOf<UWBP_PlayerScoreLine>(Cast<UPanelWidget>(GetWidgetFromName("Lines")));
}

void UWBP_ScoreBoard::UpdateBoard(const std::vector<AIslandPlayerState*>& Sorted) {
  std::vector<UWBP_PlayerScoreLine*> Lines = GetLines();
  // The layout fixes the number of lines. With four lines and two players, the last two get null
  // and collapse; players beyond the last line are not shown. Refresh must follow SetPlayerState,
  // because it draws the state just set.
  for (size_t i = 0; i < Lines.size(); ++i) {
    Lines[i]->SetPlayerState(i < Sorted.size() ? Sorted[i] : nullptr);
    Lines[i]->Refresh();
  }
}

void UWBP_IslandMainWidget::BindWidgets() {
  Super::BindWidgets();
  BindWidget(TimerText, "TimerText");
  BindWidget(ConsumableText, "ConsumableText");
  BindWidget(InventorySizeText, "InventorySizeText");
  BindWidget(InventoryRow, "InventoryRow");
  BindWidget(ResourcesBox, "ResourcesBox");
}

std::vector<UWBP_InventorySlot*> UWBP_IslandMainWidget::GetInventorySlots() const {
  return ChildrenOf<UWBP_InventorySlot>(InventoryRow.Get());
}

UWBP_ResourceLine* UWBP_IslandMainWidget::FindResourceLine(const std::string& Id) const {
  UResourceElementManagerSubsystem* R = Resources();
  for (UWBP_ResourceLine* L : ChildrenOf<UWBP_ResourceLine>(ResourcesBox.Get()))
    if (R && L->ResourceElement && qb::EqualsIgnoreCase(R->GetResourceId(L->ResourceElement.Get()), Id)) return L;
  return nullptr;
}

void UWBP_IslandMainWidget::OnResourceCountUpdate(const FResourceCount& C) {
  // A count for a resource that has no line on this screen is ignored.
  if (UWBP_ResourceLine* L = FindResourceLine(C.ResourceElementId)) L->UpdateResourceCount(C.Count);
}

// The most recent pick-up sits in the centre, the two before it at the sides.
void UWBP_IslandMainWidget::OnCarryingResourcesElementsChanged(const std::vector<UResourceElement*>& Carried) {
  // Counts back from the newest, which is last in the list. The size check comes before the
  // subtraction, which would otherwise wrap around for a short list.
  auto Nth = [&](size_t FromTop) { return FromTop < Carried.size() ? Carried[Carried.size() - 1 - FromTop] : nullptr; };
  for (UWBP_InventorySlot* S : GetInventorySlots()) {
    // With A, B and C picked up in that order, the centre shows C, the left B and the remaining
    // slot A. With only A and B, that remaining slot gets null and is emptied.
    size_t FromTop = S->SlotType == UIslandInventorySlotType::CenterSlot ? 0 : S->SlotType == UIslandInventorySlotType::LeftSlot ? 1 : 2;
    S->ChangeResourceInSlot(Nth(FromTop));
  }
}

void UWBP_IslandMainWidget::OnInventorySizeChanged(int32 N) { SetText(InventorySizeText, std::to_string(N)); }

void UWBP_IslandMainWidget::OnActiveConsumableChanged(std::string Id) { SetText(ConsumableText, Id); }

void UWBP_IslandMainWidget::OnMinigameTimerUpdated(float T) {
  // Rounds up, so 0:00 appears only when the time is really over. Negative times become 0, and so
  // do infinite or undefined ones, which cannot be converted to an integer.
  const int32 Seconds = std::isfinite(T) ? std::max(0, int32(std::ceil(T))) : 0;
  // Tens and units of the seconds are separate fields, which keeps the leading zero: 64.2 becomes
  // 65 and reads 1:05.
  SetText(TimerText, FText::Format(FText::FromString("{0}:{1}{2}"), {FText::AsNumber(Seconds / 60),
                                   FText::AsNumber(Seconds % 60 / 10), FText::AsNumber(Seconds % 10)}).ToString());
}

// ---- delivery tasks ---------------------------------------------------------------

void UWBP_TaskCost::BindWidgets() {
  BindWidget(ResourceIcon, "ResourceIcon");
  BindWidget(CostText, "CostText");
}

void UWBP_TaskCost::ResourceUpdated(std::string Id, int32 Count) {
  // An id that is not found still gives a usable line: an empty icon, and the id in place of the
  // name.
  UResourceElement* E = ResourceById(Id);
  if (ResourceIcon) ResourceIcon->SetBrush(UWidgetBlueprintLibrary::MakeBrushFromTexture(E ? E->icon.Get() : nullptr, 48, 48));
  SetText(CostText, FText::Format(FText::FromString("{0} x{1}"), {FText::FromString(DisplayNameOf(Id)), FText::AsNumber(Count)}).ToString());
}

void UWBP_TaskReward::BindWidgets() { BindWidget(RewardText, "RewardText"); }

void UWBP_TaskReward::UpdateReward(const FReward& R) {
  // Collects only the parts that the reward really has, then joins them, so no stray comma
  // appears. Ten energy and three of a resource named Wood read "+10 energy, Wood x3".
  std::vector<std::string> Parts;
  if (R.RewardedEnergyAmount != 0) Parts.push_back("+" + std::to_string(R.RewardedEnergyAmount) + " energy");
  if (!R.DinoUpgrade.UpgradeId.empty())
    Parts.push_back(R.DinoUpgrade.UpgradeId + " Mk" + std::to_string(int(R.DinoUpgrade.CurrentTier) + 1));
  if (!R.RewardedConsumableId.empty()) Parts.push_back(R.RewardedConsumableId);
  for (const FResourceCount& C : R.RewardedResourcesIds) Parts.push_back(DisplayNameOf(C.ResourceElementId) + " x" + std::to_string(C.Count));
  std::string Text;
  for (const std::string& P : Parts) Text += (Text.empty() ? "" : ", ") + P;
  SetText(RewardText, Text);
}

// Chosen in the constructor, so the class is known before the entry builds any cost widget.
UWBP_TaskEntry::UWBP_TaskEntry() { ResourceAskedWidgetClass = UWBP_TaskCost::StaticClass(); }

void UWBP_TaskEntry::BindWidgets() {
  Super::BindWidgets();
  BindWidget(ClaimButton, "ClaimButton");
  BindWidget(ClaimedText, "ClaimedText");
}

void UWBP_TaskEntry::NativeOnInitialized() {
  Super::NativeOnInitialized();
  // A pointer to an inherited method has the type of the class that declares it, so the object is
  // cast to that base class to match.
  if (ClaimButton) ClaimButton->OnClicked.AddUObject(static_cast<UIslandTaskWidget*>(this), &UWBP_TaskEntry::OnClick);
}

void UWBP_TaskEntry::NativeTick(float DeltaTime) {
  Super::NativeTick(DeltaTime);
  // Checked each tick, so the entry greys out and says "Claimed" as soon as its task info changes,
  // whichever way the claim came about.
  const bool bClaimed = UsedTaskInfo.isClaimed;
  SetText(ClaimedText, bClaimed ? "Claimed" : "");
  SetIsEnabled(!bClaimed);
  if (ClaimButton) ClaimButton->SetIsEnabled(!bClaimed);
}

UWBP_DeliveryTasks::UWBP_DeliveryTasks() {
  TaskWidgetClass = UWBP_TaskEntry::StaticClass();
  // Spacers have their own class, so they can share a list with task entries without being one.
  InvisibleWidgetClass = UWBP_TaskSpacer::StaticClass();
}

void UWBP_DeliveryTasks::BindWidgets() {
  Super::BindWidgets();
  BindWidget(CloseButton, "CloseButton");
  BindWidget(ClaimResultText, "ClaimResultText");
  BindWidget(StockText, "StockText");
}

void UWBP_DeliveryTasks::NativeOnInitialized() {
  Super::NativeOnInitialized();
  if (CloseButton) CloseButton->OnClicked.AddUObject(static_cast<UIslandDeliveryTasksWidget*>(this), &UWBP_DeliveryTasks::Quit);
}

void UWBP_DeliveryTasks::OnClaimTaskResult(const FGuid& TaskId, EClaimTaskResult Result) {
  static const char* const Messages[] = {"", "Not enough resources", "Already claimed", "Upgrade already acquired",
                                         "Cannot claim this task"};
  // The result is used as an index, so the messages must stay in the order of EClaimTaskResult. A
  // value past the end gets the last, general message.
  SetText(ClaimResultText, Messages[std::min<size_t>(size_t(Result), std::size(Messages) - 1)]);
  // Any other result ends here with its message on screen; only OK plays the sound and passes the
  // claim on to the controller.
  if (Result != EClaimTaskResult::OK) return;
  if (IsValid(ClaimSound.Get())) UGameplayStatics::PlaySound2D(this, ClaimSound.Get(), 1.f, 1.f, 0.f);
  if (auto* PC = Cast<AIslandDinoPlayerController>(GetOwningPlayer())) PC->ClaimTask(TaskId);
}

void UWBP_DeliveryTasks::OnResourceCountUpdate(const FResourceCount& C) {
  // Replaces the earlier count for this resource, as C.Count is a total and not a change. The
  // whole line is then built again from the map, for example "Wood 3  Stone 5".
  Stock[C.ResourceElementId] = C.Count;
  std::string Text;
  for (const auto& [Id, N] : Stock) Text += (Text.empty() ? "" : "  ") + DisplayNameOf(Id) + " " + std::to_string(N);
  SetText(StockText, Text);
}

// ---- tutorial ---------------------------------------------------------------------

void UWBP_TutorialKnob::BindWidgets() { BindWidget(KnobImage, "KnobImage"); }

void UWBP_TutorialKnob::NativeTick(float DeltaTime) {
  Super::NativeTick(DeltaTime);
  // The knob of the page being shown is fully opaque; the others fade to 35 percent.
  if (KnobImage) KnobImage->SetColorAndOpacity(IsSelected ? FLinearColor::White() : FLinearColor(1.f, 1.f, 1.f, 0.35f));
}

UWBP_Tutorial::UWBP_Tutorial() { SelectionKnobClass = UWBP_TutorialKnob::StaticClass(); }

void UWBP_Tutorial::BindWidgets() {
  Super::BindWidgets();
  BindWidget(LeftButton, "LeftButton");
  BindWidget(RightButton, "RightButton");
  BindWidget(CloseButton, "CloseButton");
}

void UWBP_Tutorial::NativeOnInitialized() {
  Super::NativeOnInitialized();
  // The lambda holds the widget weakly, so a click after the widget is gone does nothing.
  // Navigation comes first, because ShowCurrentPage draws whichever page is then current.
  if (LeftButton) LeftButton->OnClicked.AddLambda([W = TWeakObjectPtr<UWBP_Tutorial>(this)] {
    if (UWBP_Tutorial* T = W.Get()) { T->NavigateLeft(); T->ShowCurrentPage(); }
  });
  if (RightButton) RightButton->OnClicked.AddLambda([W = TWeakObjectPtr<UWBP_Tutorial>(this)] {
    if (UWBP_Tutorial* T = W.Get()) { T->NavigateRight(); T->ShowCurrentPage(); }
  });
  if (CloseButton) CloseButton->OnClicked.AddUObject(static_cast<UTutorialWidget*>(this), &UWBP_Tutorial::Quit);
  // Draws the first page now; otherwise no picture would be set here until a button was clicked.
  ShowCurrentPage();
}

void UWBP_Tutorial::ShowCurrentPage() {
  // Matching the size makes the brush take the dimensions of each picture, so pages of different
  // shapes are not stretched to the previous one's.
  if (TutorialDisplayImage) TutorialDisplayImage->SetBrushFromTexture(GetCurrentImage(), /*bMatchSize=*/true);
}

// Each widget is registered under its class name without the leading U. Keep the two in step when
// renaming one.
QB_IMPLEMENT_CLASS_NAMED(UWBP_InventorySlot, "WBP_InventorySlot", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_ResourceLine, "WBP_ResourceLine", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_UpgradeSlot, "WBP_UpgradeSlot", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_UpgradesPanel, "WBP_UpgradesPanel", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_PlayerScoreLine, "WBP_PlayerScoreLine", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_ScoreBoard, "WBP_ScoreBoard", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_IslandMainWidget, "WBP_IslandMainWidget", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_TaskCost, "WBP_TaskCost", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_TaskReward, "WBP_TaskReward", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_TaskEntry, "WBP_TaskEntry", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_TaskSpacer, "WBP_TaskSpacer", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_DeliveryTasks, "WBP_DeliveryTasks", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_TutorialKnob, "WBP_TutorialKnob", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_Tutorial, "WBP_Tutorial", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
