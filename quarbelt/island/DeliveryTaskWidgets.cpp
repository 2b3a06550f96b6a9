/*
 * Shows the available tasks as a row of focusable entries and passes claim presses on to content.
 * On construction the window makes an entry per task, records it by task id, subscribes to the
 * game state's claim changes and then sets the focus. A press travels from the entry to the
 * window, which asks the player controller for a verdict and gives it to OnClaimTaskResult. Later
 * claim changes feed fresh task data into the recorded entries instead of rebuilding the row. Keys
 * reach the focused entry first, which keeps Accept and forwards the rest to the window.
 */
#include "quarbelt/island/DeliveryTaskWidgets.h"

#include <algorithm>

#include "engine/gameframework/GameplayStatics.h"
#include "engine/world/World.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandPlayerState.h"

namespace {
// A part of a window is made for the window's own player (else the world's first local one).
UUserWidget* MakePart(const UUserWidget& Window, UClass* Class) {
  if (APlayerController* PC = Window.GetOwningPlayer()) return UUserWidget::CreateWidgetInstance(*PC, Class);
  UWorld* World = Window.GetWorld();
  // Without an owning player or a world there is no part, so callers have to test the result for
  // null.
  return World ? UUserWidget::CreateWidgetForLocalPlayer(*World, Class) : nullptr;
}
}  // namespace

// ---- UIslandTaskWidget ----------------------------------------------------------

UIslandTaskWidget::UIslandTaskWidget() { bIsFocusable = true; }

// The strings have to match the widget names in the content layout. TaskUpdated tests each
// pointer, so a part that is not bound is just not filled.
void UIslandTaskWidget::BindWidgets() {
  BindWidget(TaskReward, "TaskReward");
  BindWidget(TaskName, "TaskName");
  BindWidget(ResourceAskedBox, "ResourceAskedBox");
}

// Redraws the whole entry from one snapshot and can be called any number of times. The claim check
// comes last and depends on the local player, so two players may see different results for the
// same task.
void UIslandTaskWidget::TaskUpdated(const FDeliveryTaskInfo& Info) {
  const FDeliveryTaskInfo TaskInfo = Info;  // a handler below may hand us our own copy
  if (TaskReward) TaskReward->UpdateReward(TaskInfo.Task.Reward);
  if (TaskName) TaskName->SetText(FText::FromString(TaskInfo.Task.Name));
  // Claim presses send the id stored here, so an entry has to be updated once before it can be
  // claimed.
  UsedTaskInfo = TaskInfo;
  if (UHorizontalBox* Box = ResourceAskedBox.Get()) {
    // Without this, each refresh would add another set of cost widgets behind the old ones.
    Box->ClearChildren();
    for (const FResourceCount& Ask : TaskInfo.Task.ResourcesAsked) {
      auto* Cost = Cast<UIslandTaskCostWidget>(MakePart(*this, ResourceAskedWidgetClass));
      if (!Cost) continue;
      if (UHorizontalBoxSlot* S = Box->AddChildToHorizontalBox(Cost)) {
        // Every cost has the same fill weight of 1, so three of them share the box width in equal
        // thirds.
        S->SetSize(FSlateChildSize(ESlateSizeRule::Fill, 1.f));
        S->SetVerticalAlignment(VAlign_Fill);
        S->SetHorizontalAlignment(HAlign_Center);
      }
      Cost->ResourceUpdated(Ask.ResourceElementId, Ask.Count);
    }
  }
  APlayerController* PC = GetOwningPlayer();
  auto* PS = PC ? PC->GetPlayerState<AIslandPlayerState>() : nullptr;
  // With no player state yet, the previous claim result is kept; with a player state but no island
  // game state it becomes Unknown.
  if (!IsValid(PS)) return;
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<AIslandGameState>(W->GetGameState()) : nullptr;
  CurrentClaimTaskResult = IsValid(GS) ? GS->CheckClaimTask(TaskInfo.Task.Id, PS) : EClaimTaskResult::Unknown;
}

void UIslandTaskWidget::NativeOnFocusReceived() {
  Super::NativeOnFocusReceived();
  if (IsValid(SelectSound.Get())) UGameplayStatics::PlaySound2D(this, SelectSound.Get(), 1.f, 1.f, 0.f);
}

FReply UIslandTaskWidget::NativeOnKeyUp(FName Key) {
  // The focus sits on entries, so the window sees arrows and Back only if they are forwarded here.
  // The window never forwards keys back, so this cannot loop.
  if (GetNavigationActionFromKey(Key) != EUINavigationAction::Accept) {
    UIslandDeliveryTasksWidget* W = Window.Get();
    return IsValid(W) ? W->NativeOnKeyUp(Key) : FReply::Unhandled();
  }
  // A disabled entry ignores Accept but still forwards the other keys, so the player can move on
  // or close the window.
  if (!GetIsEnabled()) return FReply::Unhandled();
  OnClaimButtonPressed.Broadcast(UsedTaskInfo.Task.Id);
  return FReply::Handled();
}

void UIslandTaskWidget::OnClick() { OnClaimButtonPressed.Broadcast(UsedTaskInfo.Task.Id); }

// ---- UIslandDeliveryTasksWidget -------------------------------------------------

UIslandDeliveryTasksWidget::UIslandDeliveryTasksWidget() { bIsFocusable = true; }

void UIslandDeliveryTasksWidget::BindWidgets() { BindWidget(TasksBox, "TasksBox"); }

// Reads the scroll box and not TasksWidgets, because an unordered map has no display order. The
// cast drops the two spacers.
std::vector<UIslandTaskWidget*> UIslandDeliveryTasksWidget::GetEntries() const {
  std::vector<UIslandTaskWidget*> Out;
  if (UScrollBox* Box = TasksBox.Get())
    for (int32 i = 0; i < Box->GetChildrenCount(); ++i)
      if (auto* E = Cast<UIslandTaskWidget>(Box->GetChildAt(i)); IsValid(E)) Out.push_back(E);
  return Out;
}

// Stops at the ends without wrapping: with three entries and the last focused, Step 1 gives 3,
// clamped back to 2. If no entry has the focus, the first one gets it, whichever way Step points.
void UIslandDeliveryTasksWidget::MoveFocus(int32 Step) {
  const std::vector<UIslandTaskWidget*> Entries = GetEntries();
  if (Entries.empty()) return;
  const auto It = std::find_if(Entries.begin(), Entries.end(), [](const UIslandTaskWidget* E) { return E->HasKeyboardFocus(); });
  const int32 At = It == Entries.end() ? 0 : int32(It - Entries.begin()) + Step;
  Entries[std::clamp(At, 0, int32(Entries.size()) - 1)]->SetKeyboardFocus();
}

FReply UIslandDeliveryTasksWidget::NativeOnKeyUp(FName Key) {
  if (GetNavigationActionFromKey(Key) == EUINavigationAction::Back) {
    Quit();
    return FReply::Handled();
  }
  // Step stays 0 for a key that is neither left nor right, and such a key is reported as
  // unhandled.
  int32 Step = 0;
  for (const char* K : {"Left", "Gamepad_DPad_Left"})
    if (Key == FName(K)) Step = -1;
  for (const char* K : {"Right", "Gamepad_DPad_Right"})
    if (Key == FName(K)) Step = 1;
  if (Step == 0) return FReply::Unhandled();
  MoveFocus(Step);
  return FReply::Handled();
}

// Null covers no world, a game state of another class and one that is no longer valid, so callers
// need a single test.
AIslandGameState* UIslandDeliveryTasksWidget::GetIslandGameState() const {
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<AIslandGameState>(W->GetGameState()) : nullptr;
  return IsValid(GS) ? GS : nullptr;
}

void UIslandDeliveryTasksWidget::NativeConstruct() {
  Super::NativeConstruct();
  // Entries have to exist before the focus is set below, since GetEntries reads them from the box.
  CreateTasksWidgets();
  if (AIslandGameState* GS = GetIslandGameState())
    GS->OnClaimedTasksChanged.AddUObject(this, &UIslandDeliveryTasksWidget::OnClaimedTaskChanged);
  // The keys start on the first task (or on the window, to close it).
  if (const std::vector<UIslandTaskWidget*> Entries = GetEntries(); !Entries.empty())
    Entries.front()->SetKeyboardFocus();
  else
    SetKeyboardFocus();
}

// The binding stays: it is skipped once this window is gone.
void UIslandDeliveryTasksWidget::NativeDestruct() { Super::NativeDestruct(); }

// Does nothing without a game state. The box shows children in the order they are added, so the
// calls run leading spacer, tasks, closing spacer.
void UIslandDeliveryTasksWidget::CreateTasksWidgets() {
  AIslandGameState* GS = GetIslandGameState();
  if (!GS) return;
  if (TasksBox) TasksBox->ClearChildren();
  const std::vector<FDeliveryTaskInfo> Infos = GS->GetAllAvailableDeliveryTasksInfo();
  CreateEmptyWidget(true);
  for (const FDeliveryTaskInfo& Info : Infos) {
    auto It = TasksWidgets.find(Info.Task.Id);
    if (It != TasksWidgets.end()) {
      if (UIslandTaskWidget* Existing = It->second.Get()) Existing->TaskUpdated(Info);
      continue;
    }
    auto* Entry = Cast<UIslandTaskWidget>(MakePart(*this, TaskWidgetClass));
    // An entry that could not be made is not recorded: nothing would show or refresh it.
    if (!Entry) continue;
    if (auto* S = Cast<UScrollBoxSlot>(TasksBox ? TasksBox->AddChild(Entry) : nullptr)) {
      S->SetPadding({100.f, 0.f, 100.f, 0.f});
      Entry->TaskUpdated(Info);
      Entry->OnClaimButtonPressed.AddUObject(this, &UIslandDeliveryTasksWidget::OnTaskClaimedButtonPressed);
      // This link is what lets the entry forward its keys. It is weak, so an entry does not keep
      // its window alive.
      Entry->Window = this;
    }
    TasksWidgets[Info.Task.Id] = Entry;
  }
  CreateEmptyWidget(false);
}

// The first spacer is padded on its right, the last on its left. Together with the 100 on both
// sides of an entry, each gap comes to 200, at the ends as between entries.
void UIslandDeliveryTasksWidget::CreateEmptyWidget(bool bFirst) {
  UUserWidget* Spacer = MakePart(*this, InvisibleWidgetClass);
  if (!Spacer || !TasksBox) return;
  if (auto* S = Cast<UScrollBoxSlot>(TasksBox->AddChild(Spacer)))
    S->SetPadding(bFirst ? FMargin{0.f, 0.f, 100.f, 0.f} : FMargin{100.f, 0.f, 0.f, 0.f});
}

// Neither adds nor removes entries, so the row keeps its order. A task without an entry is passed
// over, as is an entry whose widget is gone.
void UIslandDeliveryTasksWidget::UpdateTasks() {
  AIslandGameState* GS = GetIslandGameState();
  if (!GS) return;
  for (const FDeliveryTaskInfo& Info : GS->GetAllAvailableDeliveryTasksInfo()) {
    auto It = TasksWidgets.find(Info.Task.Id);
    if (It == TasksWidgets.end()) continue;
    if (UIslandTaskWidget* Entry = It->second.Get()) Entry->TaskUpdated(Info);
  }
}

void UIslandDeliveryTasksWidget::Quit() {
  RemoveFromParent();
  OnWidgetClosed.Broadcast();
}

// The signal names no task, so every entry is refreshed.
void UIslandDeliveryTasksWidget::OnClaimedTaskChanged() { UpdateTasks(); }

// Both arguments are ignored; the game state is read again instead.
void UIslandDeliveryTasksWidget::OnTaskClaimed(const FGuid&, const std::string&) { UpdateTasks(); }

// TaskId refers into the pressed entry's own data, so it is copied before content runs, which may
// refresh that entry. The verdict is passed on whether or not it allows the claim; without an
// island controller content hears nothing.
void UIslandDeliveryTasksWidget::OnTaskClaimedButtonPressed(const FGuid& TaskId) {
  auto* PC = Cast<AIslandDinoPlayerController>(GetOwningPlayer());
  if (!IsValid(PC)) return;
  // The controller's own check: the same rule, for the same player.
  const FGuid Id = TaskId;
  OnClaimTaskResult(Id, PC->CheckClaimTask(Id));
}

QB_IMPLEMENT_CLASS_DELEGATE(UIslandTaskWidget, FClaimButtonPressed, "TaskId")
QB_IMPLEMENT_CLASS_DELEGATE(UIslandDeliveryTasksWidget, FTaskWidgetClosed)

QB_IMPLEMENT_CLASS(UIslandTaskCostWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Function("ResourceUpdated", EFunctionKind::Event);
}
QB_IMPLEMENT_CLASS(UIslandTaskRewardWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Function("UpdateReward", EFunctionKind::Event);
}
QB_IMPLEMENT_CLASS(UIslandTaskWidget, QB_PACKAGE_GAME, CLASS_None) {
  constexpr uint32 Read = CPF_BlueprintVisible | CPF_BlueprintReadOnly;
  C.Property("UsedTaskInfo", &ThisClass::UsedTaskInfo, Read);
  C.Property("CurrentClaimTaskResult", &ThisClass::CurrentClaimTaskResult, Read);
  // Assignable, so content can listen to the same press as the window.
  C.Property("OnClaimButtonPressed", &ThisClass::OnClaimButtonPressed, CPF_BlueprintAssignable);
  C.Property("TaskReward", &ThisClass::TaskReward, CPF_BlueprintVisible);
  C.Property("TaskName", &ThisClass::TaskName, CPF_BlueprintVisible);
  C.Property("ResourceAskedBox", &ThisClass::ResourceAskedBox, CPF_BlueprintVisible);
  C.Property("ResourceAskedWidgetClass", &ThisClass::ResourceAskedWidgetClass);
  C.Property("SelectSound", &ThisClass::SelectSound);
  C.Function("TaskUpdated");
  C.Function("OnClick");
}
QB_IMPLEMENT_CLASS(UIslandDeliveryTasksWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("OnWidgetClosed", &ThisClass::OnWidgetClosed, CPF_BlueprintAssignable);
  C.Property("TasksBox", &ThisClass::TasksBox, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("TaskWidgetClass", &ThisClass::TaskWidgetClass);
  C.Property("InvisibleWidgetClass", &ThisClass::InvisibleWidgetClass);
  C.Property("ClaimSound", &ThisClass::ClaimSound);
  // Content may call these two itself; the three handlers below are registered without Callable.
  C.Function("UpdateTasks").Callable();
  C.Function("Quit").Callable();
  C.Function("OnClaimedTaskChanged");
  C.Function("OnTaskClaimed");
  C.Function("OnTaskClaimedButtonPressed");
  // The native bodies of these events are empty, so a verdict has no effect until content
  // implements OnClaimTaskResult.
  C.Function("OnClaimTaskResult", EFunctionKind::Event);
  C.Function("OnResourceCountUpdate", EFunctionKind::Event);
}
