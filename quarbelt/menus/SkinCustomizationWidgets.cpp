/*
 * Builds three rows of panels, for head skins, head accessories and body accessories, and turns
 * the player's moves into a skin choice. Initialisation fills the rows, finds the stored profile's
 * choice in them, and scrolls to it a moment later. Each row keeps a selected index, and the ids
 * of a choice are read back from the panels at those indices, so panels, counts and indices must
 * agree. Navigation changes an index or the current row; validation only broadcasts the choice and
 * leaves storing to the listener.
 */
#include "quarbelt/menus/SkinCustomizationWidgets.h"

#include "engine/gameframework/GameplayStatics.h"
#include "engine/world/TimerManager.h"
#include "engine/world/World.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"

// Ignores case, so a stored "Rex" still finds a panel whose id is "rex".
bool SameSkinId(const std::string& A, const std::string& B) { return qb::EqualsIgnoreCase(A, B); }

// ---- Panels -------------------------------------------------------------------------------

std::string USkinPanelWidget::GetSkinId() const {
  const USkinDataAsset* S = DinoSkin.Get();
  return IsValid(S) ? S->Id : std::string();
}

void USkinPanelWidget::NativeOnFocusReceived() {
  // Listeners get the panel's skin as it is, which may be null, before the base class handles the
  // focus.
  OnDinoSkinSelected.Broadcast(DinoSkin.Get());
  Super::NativeOnFocusReceived();
}

std::string USkinAccessoryPanelWidget::GetAccessoryId() const {
  const USkinAccessory* A = SkinAccessory.Get();
  return IsValid(A) ? A->Id : std::string();
}

void USkinAccessoryPanelWidget::NativeOnFocusReceived() {
  // Sends null for the row's first entry, which stands for no accessory, so listeners must accept
  // it.
  OnSkinAccessorySelected.Broadcast(SkinAccessory.Get());
  Super::NativeOnFocusReceived();
}

// ---- UCustomizeSkinWidget -------------------------------------------------------------------

void UCustomizeSkinWidget::BindWidgets() {
  // NativeOnInitialized reads these fields to fill the rows, so they have to be bound before it
  // runs.
  BindWidget(HeadDinoSkinBox, "HeadDinoSkinBox");
  BindWidget(BodyAccessoriesSkinBox, "BodyAccessoriesSkinBox");
  BindWidget(HeadAccessoriesSkinbox, "HeadAccessoriesSkinbox");
}

USkinSubSystem* UCustomizeSkinWidget::GetSkins() const {
  UGameInstance* GI = UGameplayStatics::GetGameInstance(this);
  // Null without a game instance; callers test the result and then leave their rows empty or fall
  // back to an empty choice.
  return GI ? GI->GetSubsystem<USkinSubSystem>() : nullptr;
}

void UCustomizeSkinWidget::NativeOnInitialized() {
  Super::NativeOnInitialized();
  // The position in this list is the row number used throughout, so the order must agree with
  // HeadSkinRow, HeadAccessoryRow and BodyAccessoryRow and with the Wanted array in
  // SelectSkinPlayerDTO. It has to be set before the selection below, since PanelAt finds panels
  // through it.
  ScrollBoxes = {HeadDinoSkinBox, HeadAccessoriesSkinbox, BodyAccessoriesSkinBox};
  USkinSubSystem* Skins = GetSkins();
  if (UScrollBox* Box = HeadAccessoriesSkinbox.Get()) {
    // Removes children that content placed in the box, which would otherwise shift the indices of
    // the entries.
    Box->ClearChildren();
    if (Skins) FillAccessoryBox(Box, Skins->GetAllHeadAccessories(), HeadAccessoriesCount);
  }
  if (UScrollBox* Box = BodyAccessoriesSkinBox.Get()) {
    Box->ClearChildren();
    if (Skins) FillAccessoryBox(Box, Skins->GetAllBodyAccessories(), BodyAccessoriesCount);
  }
  FillHeadSkinBox();
  UGameInstance* GI = UGameplayStatics::GetGameInstance(this);
  // Has to follow the filling of the rows: the stored ids are looked up among the panels that
  // exist by now.
  if (auto* Profile = GI ? GI->GetSubsystem<UPlayerProfilSubSystem>() : nullptr)
    SelectSkinPlayerDTO(Profile->GetPlayerProfil().SkinProfile);
  // The rows scroll once their layout exists.
  if (UWorld* W = GetWorld())
    W->GetTimerManager().SetTimer(ApplyTimer, this, [this] { ApplyCurrentSkinSelectionToUI(false); }, 0.1f, false);
}

// Box must not be null. Fill runs only for a panel that was made, and may rely on its type because
// callers replace an unfit class with null first.
void UCustomizeSkinWidget::AddEntry(UScrollBox* Box, UClass* PanelClass, const std::function<void(UUserWidget*)>& Fill) {
  APlayerController* PC = GetOwningPlayer();
  UUserWidget* Panel = PC && PanelClass ? UUserWidget::CreateWidgetInstance(*PC, PanelClass) : nullptr;
  if (!Panel) {
    QB_LOG(UI, Warning, "{}: an entry of a skin row could not be made (no panel class or no owning player)",
           GetClass()->GetName());
    return;
  }
  // Read before the child is added. The first entry has no left padding and the others 50, and
  // each has 50 on the right, so neighbours stand 100 apart.
  bool bFirst = Box->GetChildrenCount() == 0;
  if (auto* S = Cast<UScrollBoxSlot>(Box->AddChild(Panel))) S->SetPadding({bFirst ? 0.f : 50.f, 0.f, 50.f, 0.f});
  Fill(Panel);
}

void UCustomizeSkinWidget::FillAccessoryBox(UScrollBox* Box, const std::vector<USkinAccessory*>& Accessories,
                                            int32& OutCount) {
  if (!Box) return;
  UClass* PanelClass = SkinAccessoryPanelWidgetClass.Get();
  // A null class makes AddEntry log and skip each entry; without this the cast in the lambda below
  // could give a null that is then written through.
  if (PanelClass && !PanelClass->IsChildOf(USkinAccessoryPanelWidget::StaticClass())) PanelClass = nullptr;
  // Index 0 has an empty id, so a stored choice without an accessory selects it.
  std::vector<USkinAccessory*> Entries{nullptr};  // first: no accessory
  Entries.insert(Entries.end(), Accessories.begin(), Accessories.end());
  for (USkinAccessory* A : Entries)
    AddEntry(Box, PanelClass, [A](UUserWidget* W) {
      auto* P = Cast<USkinAccessoryPanelWidget>(W);
      P->SkinAccessory = A;
      P->OnAccessoryChanged(A);
    });
  // The blank cases come after the entries and are left out of the count. Three accessories give a
  // count of 4, so navigation covers 0 to 3 and wraps before the blanks.
  AddEmptySlots(Box);
  OutCount = int32(Entries.size());
}

void UCustomizeSkinWidget::FillHeadSkinBox() {
  UScrollBox* Box = HeadDinoSkinBox.Get();
  if (!Box) return;
  // Cleared before the subsystem is looked up, so the row ends up empty when there is none.
  Box->ClearChildren();
  USkinSubSystem* Skins = GetSkins();
  if (!Skins) return;
  UClass* PanelClass = SkinPanelWidgetClass.Get();
  if (PanelClass && !PanelClass->IsChildOf(USkinPanelWidget::StaticClass())) PanelClass = nullptr;
  // Unlike the accessory rows, this one gets no leading null entry: a choice without a head skin
  // is refused by the controller when it is validated.
  std::vector<USkinDataAsset*> Heads = Skins->GetAllHeadSkins();
  for (USkinDataAsset* S : Heads)
    AddEntry(Box, PanelClass, [S](UUserWidget* W) {
      auto* P = Cast<USkinPanelWidget>(W);
      P->DinoSkin = S;
      P->OnDinoSkinChanged(S);
    });
  AddEmptySlots(Box);
  HeadSkinCount = int32(Heads.size());
}

// Adds trailing blanks, which give the last entries room to scroll towards the left edge, where
// ApplyCurrentSkinSelectionToUI puts the selected panel.
void UCustomizeSkinWidget::AddEmptySlots(UScrollBox* Box) {
  APlayerController* PC = GetOwningPlayer();
  if (!Box || !PC) return;
  for (int32 i = 0; i < EmptySlotCount; ++i) {
    UUserWidget* Case = UUserWidget::CreateWidgetInstance(*PC, EmptySkinCaseClass.Get());
    if (!Case) {
      QB_LOG(UI, Warning, "{}: EmptySkinCaseClass makes no widget; the row has no blank cases", GetClass()->GetName());
      // Stops at the first failure, so a missing class logs one warning per row and not one per
      // blank.
      return;
    }
    // The last blank drops its right padding, mirroring the first entry, so the row has no margin
    // at either end.
    bool bLast = i == EmptySlotCount - 1;
    if (auto* S = Cast<UScrollBoxSlot>(Box->AddChild(Case))) S->SetPadding({50.f, 0.f, bLast ? 0.f : 50.f, 0.f});
  }
}

// Gives a pointer so that navigation and restoring can write the index of whichever row they work
// on; an unknown row gives null.
int32* UCustomizeSkinWidget::SelectedIndexOf(int32 Row) {
  switch (Row) {
    case HeadSkinRow: return &SelectedHeadSkinWidgetIndex;
    case HeadAccessoryRow: return &SelectedHeadAccessoryWidgetIndex;
    case BodyAccessoryRow: return &SelectedBodyAccessoryWidgetIndex;
    default: return nullptr;
  }
}

int32 UCustomizeSkinWidget::GetSelectedIndex(int32 Row) const {
  // The const_cast only reuses the lookup, and the index is read, not written. An unknown row
  // gives -1, the same value as a row with nothing selected.
  int32* I = const_cast<UCustomizeSkinWidget*>(this)->SelectedIndexOf(Row);
  return I ? *I : -1;
}

int32 UCustomizeSkinWidget::CountOf(int32 Row) const {
  switch (Row) {
    case HeadSkinRow: return HeadSkinCount;
    case HeadAccessoryRow: return HeadAccessoriesCount;
    case BodyAccessoryRow: return BodyAccessoriesCount;
    default: return 0;
  }
}

UUserWidget* UCustomizeSkinWidget::PanelAt(int32 Row, int32 Index) const {
  if (Row < 0 || Row >= int32(ScrollBoxes.size())) return nullptr;
  UScrollBox* Box = ScrollBoxes[size_t(Row)].Get();
  UWidget* W = Box ? Box->GetChildAt(Index) : nullptr;
  UClass* Want = Row == HeadSkinRow ? USkinPanelWidget::StaticClass() : USkinAccessoryPanelWidget::StaticClass();
  // The type test turns a child that is not the row's kind of panel, such as a plain blank case,
  // into null, so it is neither selected nor scrolled to.
  return W && W->IsA(Want) ? Cast<UUserWidget>(W) : nullptr;
}

// An empty result has two meanings: no panel at that index, or a panel that holds no asset.
// Callers that must tell them apart ask PanelAt as well.
std::string UCustomizeSkinWidget::IdAt(int32 Row, int32 Index) const {
  UUserWidget* P = PanelAt(Row, Index);
  if (auto* S = Cast<USkinPanelWidget>(P)) return S->GetSkinId();
  if (auto* A = Cast<USkinAccessoryPanelWidget>(P)) return A->GetAccessoryId();
  return {};
}

void UCustomizeSkinWidget::SelectSkinPlayerDTO(const FSkinPlayerDTO& Choice) {
  // Kept apart because no row shows body skins; GetSelectedSkinPlayerDTO puts it back into the
  // choice.
  SelectedBodySkinId = Choice.BodySkinId;
  const std::string* Wanted[] = {&Choice.HeadSkinId, &Choice.HeadAccessoryId, &Choice.BodyAccessoryId};
  for (int32 Row = 0; Row < 3; ++Row) {
    int32* Selected = SelectedIndexOf(Row);
    *Selected = -1;
    UScrollBox* Box = Row < int32(ScrollBoxes.size()) ? ScrollBoxes[size_t(Row)].Get() : nullptr;
    // PanelAt is tested beside the id because a blank case also yields an empty id and could pass
    // for "no accessory". An id found in no panel leaves the row at -1.
    for (int32 i = 0; Box && i < Box->GetChildrenCount(); ++i)
      if (PanelAt(Row, i) && SameSkinId(IdAt(Row, i), *Wanted[Row])) {
        *Selected = i;
        // The first match wins when two panels share an id.
        break;
      }
  }
}

FSkinPlayerDTO UCustomizeSkinWidget::GetSelectedSkinPlayerDTO() const {
  USkinSubSystem* Skins = GetSkins();
  // The default supplies the body skin when the remembered one is not in the catalogue; the other
  // three ids are overwritten below.
  FSkinPlayerDTO D = Skins ? Skins->GetDefaultSkinPlayerDTO() : FSkinPlayerDTO{};
  // The rows have no body skin: the one the screen started from stays, so a
  // validation never swaps the player's body for the catalogue's first.
  if (Skins && Skins->GetBodySkinById(SelectedBodySkinId)) D.BodySkinId = SelectedBodySkinId;
  // A row with nothing selected gives an empty id. For the head that makes the choice unstorable;
  // for an accessory it means none.
  D.HeadSkinId = IdAt(HeadSkinRow, SelectedHeadSkinWidgetIndex);
  D.HeadAccessoryId = IdAt(HeadAccessoryRow, SelectedHeadAccessoryWidgetIndex);
  D.BodyAccessoryId = IdAt(BodyAccessoryRow, SelectedBodyAccessoryWidgetIndex);
  return D;
}

void UCustomizeSkinWidget::PlayNavigateSound() {
  if (USoundBase* S = NavigateSound.Get(); IsValid(S)) UGameplayStatics::PlaySound2D(this, S, 1.f, 1.f, 0.f);
}

void UCustomizeSkinWidget::NavigateHorizontaly(bool right) {
  if (int32* Selected = SelectedIndexOf(SelectedScrollBoxIndex)) {
    int32 Count = CountOf(SelectedScrollBoxIndex);
    // Wraps at both ends: in a row of 4, right from 3 gives 0 and left from 0 gives 3. From -1,
    // nothing selected, right gives 0 and left gives 3.
    if (right) *Selected = *Selected + 1 > Count - 1 ? 0 : *Selected + 1;
    else *Selected = *Selected - 1 < 0 ? Count - 1 : *Selected - 1;
  }
  PlayNavigateSound();
  ApplyCurrentSkinSelectionToUI(true);
  // Sent after the index has changed, so the preview shows the new choice.
  OnTemporarySkinSelectionChanged.Broadcast(GetSelectedSkinPlayerDTO());
}

void UCustomizeSkinWidget::NavigateVerticaly(bool up) {
  int32 Rows = int32(ScrollBoxes.size());
  if (Rows > 0) {
    // Up lowers the row number and wraps: from row 0 of 3 it goes to row 2. The choice itself is
    // unchanged, so nothing is broadcast or scrolled.
    if (up) SelectedScrollBoxIndex = SelectedScrollBoxIndex - 1 < 0 ? Rows - 1 : SelectedScrollBoxIndex - 1;
    else SelectedScrollBoxIndex = SelectedScrollBoxIndex + 1 > Rows - 1 ? 0 : SelectedScrollBoxIndex + 1;
  }
  PlayNavigateSound();
}

void UCustomizeSkinWidget::ApplyCurrentSkinSelectionToUI(bool Animated) {
  // Goes over all the rows, not just the current one, because the first call has to show the whole
  // restored choice. A row without a selected panel keeps its scroll position.
  for (int32 Row = 0; Row < int32(ScrollBoxes.size()); ++Row)
    if (UUserWidget* P = PanelAt(Row, GetSelectedIndex(Row)))
      ScrollBoxes[size_t(Row)]->ScrollWidgetIntoView(P, Animated, EDescendantScrollDestination::TopOrLeft, 0.f);
}

// The listener may refuse the choice, so a broadcast does not mean that it was stored.
void UCustomizeSkinWidget::SaveSkinSelection() { OnValidateSkinSelection.Broadcast(GetSelectedSkinPlayerDTO()); }

void UCustomizeSkinWidget::CancelSkinSelection() { OnCancelSkinSelection.Broadcast(); }

// ---- Registration -------------------------------------------------------------------------

QB_IMPLEMENT_CLASS_DELEGATE(USkinPanelWidget, FOnSkinASelected, "DinoSkin")
QB_IMPLEMENT_CLASS_DELEGATE(USkinAccessoryPanelWidget, FOnSkinAccessorySelected, "SkinAccessory")
QB_IMPLEMENT_CLASS_DELEGATE(UCustomizeSkinWidget, FOnValidateSkinSelection, "NewSkinPlayerDTO")
QB_IMPLEMENT_CLASS_DELEGATE(UCustomizeSkinWidget, FOnCancelSkinSelection)
QB_IMPLEMENT_CLASS_DELEGATE(UCustomizeSkinWidget, FOnTemporarySkinSelectionChanged, "TemporarySkinSelection")

constexpr uint32 SkinReadOnly = CPF_BlueprintVisible | CPF_BlueprintReadOnly;

QB_IMPLEMENT_CLASS(USkinPanelWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("DinoSkin", &ThisClass::DinoSkin, SkinReadOnly);
  C.Property("OnDinoSkinSelected", &ThisClass::OnDinoSkinSelected, CPF_BlueprintAssignable);
  // An event for content to implement; the row filler calls it once the skin is set, so content
  // can draw the panel from it.
  C.Function("OnDinoSkinChanged", EFunctionKind::Event);
}

QB_IMPLEMENT_CLASS(USkinAccessoryPanelWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("SkinAccessory", &ThisClass::SkinAccessory, SkinReadOnly);
  C.Property("OnSkinAccessorySelected", &ThisClass::OnSkinAccessorySelected, CPF_BlueprintAssignable);
  C.Function("OnAccessoryChanged", EFunctionKind::Event);
}

QB_IMPLEMENT_CLASS(UCustomizeSkinWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("EmptySkinCaseClass", &ThisClass::EmptySkinCaseClass);
  C.Property("SkinAccessoryPanelWidgetClass", &ThisClass::SkinAccessoryPanelWidgetClass);
  C.Property("SkinPanelWidgetClass", &ThisClass::SkinPanelWidgetClass);
  C.Property("HeadDinoSkinBox", &ThisClass::HeadDinoSkinBox, CPF_None);
  C.Property("BodyAccessoriesSkinBox", &ThisClass::BodyAccessoriesSkinBox, CPF_None);
  C.Property("HeadAccessoriesSkinbox", &ThisClass::HeadAccessoriesSkinbox, CPF_None);
  C.Property("EmptySlotCount", &ThisClass::EmptySlotCount);
  // Written by the fill functions and therefore not editable; a count that differs from the row's
  // entries would make navigation wrap at the wrong place.
  C.Property("HeadSkinCount", &ThisClass::HeadSkinCount, CPF_None);
  C.Property("HeadAccessoriesCount", &ThisClass::HeadAccessoriesCount, CPF_None);
  C.Property("BodyAccessoriesCount", &ThisClass::BodyAccessoriesCount, CPF_None);
  // Content may read the indices but not set them, since a change has to go through navigation to
  // reach the scroll boxes and the preview.
  C.Property("SelectedHeadAccessoryWidgetIndex", &ThisClass::SelectedHeadAccessoryWidgetIndex, SkinReadOnly);
  C.Property("SelectedBodyAccessoryWidgetIndex", &ThisClass::SelectedBodyAccessoryWidgetIndex, SkinReadOnly);
  C.Property("SelectedHeadSkinWidgetIndex", &ThisClass::SelectedHeadSkinWidgetIndex, SkinReadOnly);
  C.Property("SelectedScrollBoxIndex", &ThisClass::SelectedScrollBoxIndex, SkinReadOnly);
  C.Property("NavigateSound", &ThisClass::NavigateSound);
  C.Property("ScrollBoxes", &ThisClass::ScrollBoxes, CPF_None);
  C.Function("NavigateHorizontaly").Callable();
  C.Function("NavigateVerticaly").Callable();
  C.Function("NavigationValidate").Callable();
  C.Function("NavigationCancel").Callable();
  C.Function("ApplyCurrentSkinSelectionToUI").Callable();
  C.Function("SaveSkinSelection").Callable();
  C.Function("CancelSkinSelection").Callable();
  C.Function("OnValidate", EFunctionKind::Event);
  C.Function("OnCancel", EFunctionKind::Event);
  // The controller raises this with the reason when it refuses a validated choice, and the screen
  // stays open.
  C.Function("OnSkinSelectionNotStored", EFunctionKind::Event);
}
