#pragma once
// The skin customisation screen: three horizontal rows (head skins, head
// accessories, body accessories) of panels from the skin catalogue, one
// selection per row, and the three native delegates through which the
// controller hears of a preview, a validation and a cancellation. Content
// draws the panels and the highlight from the selected indexes.
#include "engine/assets/SoundBase.h"
#include "engine/ui/Widgets.h"
#include "engine/world/TimerManager.h"
#include "quarbelt/framework/catalogues/SkinSubSystem.h"

// One head skin of row 0.
class USkinPanelWidget : public UUserWidget {
 public:
  QB_CLASS(USkinPanelWidget, UUserWidget)
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnSkinASelected, USkinDataAsset*);
  USkinPanelWidget() { bIsFocusable = false; }

  TObjectPtr<USkinDataAsset> DinoSkin;
  FOnSkinASelected OnDinoSkinSelected;

  // Content draws the skin.
  virtual void OnDinoSkinChanged(USkinDataAsset* NewDinoSkin) {}
  // The skin's Id, empty without a live skin.
  std::string GetSkinId() const;

 protected:
  void NativeOnFocusReceived() override;
};

// One accessory of row 1 or 2; the row's first panel has none (no accessory).
class USkinAccessoryPanelWidget : public UUserWidget {
 public:
  QB_CLASS(USkinAccessoryPanelWidget, UUserWidget)
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnSkinAccessorySelected, USkinAccessory*);
  USkinAccessoryPanelWidget() { bIsFocusable = false; }

  TObjectPtr<USkinAccessory> SkinAccessory;
  FOnSkinAccessorySelected OnSkinAccessorySelected;

  // Content draws the accessory (none for the no-accessory entry).
  virtual void OnAccessoryChanged(USkinAccessory* Accessory) {}
  // The accessory's Id, empty without a live accessory.
  std::string GetAccessoryId() const;

 protected:
  void NativeOnFocusReceived() override;
};

class UCustomizeSkinWidget : public UUserWidget {
 public:
  QB_CLASS(UCustomizeSkinWidget, UUserWidget)
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnValidateSkinSelection, const FSkinPlayerDTO&);
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnCancelSkinSelection);
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnTemporarySkinSelectionChanged, const FSkinPlayerDTO&);

  static constexpr int32 HeadSkinRow = 0, HeadAccessoryRow = 1, BodyAccessoryRow = 2;

  TSubclassOf<UUserWidget> EmptySkinCaseClass;
  TSubclassOf<USkinAccessoryPanelWidget> SkinAccessoryPanelWidgetClass;
  TSubclassOf<USkinPanelWidget> SkinPanelWidgetClass;
  TObjectPtr<UScrollBox> HeadDinoSkinBox;
  TObjectPtr<UScrollBox> BodyAccessoriesSkinBox;
  TObjectPtr<UScrollBox> HeadAccessoriesSkinbox;
  int32 EmptySlotCount = 4;
  int32 HeadSkinCount = 0;
  int32 HeadAccessoriesCount = 0;
  int32 BodyAccessoriesCount = 0;
  int32 SelectedHeadAccessoryWidgetIndex = 0;
  int32 SelectedBodyAccessoryWidgetIndex = 0;
  int32 SelectedHeadSkinWidgetIndex = 0;
  int32 SelectedScrollBoxIndex = 0;
  TObjectPtr<USoundBase> NavigateSound;
  std::vector<TObjectPtr<UScrollBox>> ScrollBoxes;

  FOnValidateSkinSelection OnValidateSkinSelection;
  FOnCancelSkinSelection OnCancelSkinSelection;
  FOnTemporarySkinSelectionChanged OnTemporarySkinSelectionChanged;

  void NavigateHorizontaly(bool right);
  void NavigateVerticaly(bool up);
  void NavigationValidate() { OnValidate(); }
  void NavigationCancel() { OnCancel(); }

  // Content events; content ends them with SaveSkinSelection or CancelSkinSelection.
  virtual void OnValidate() {}
  virtual void OnCancel() {}
  // The validated choice was not stored (Reason says why); the screen stays.
  virtual void OnSkinSelectionNotStored(const std::string& Reason) {}

  // The current choice: the three rows' ids over the body skin that was
  // selected last (the saved one), or the catalogue's default without it.
  FSkinPlayerDTO GetSelectedSkinPlayerDTO() const;
  // Selects, in each row, the entry whose id matches the choice's (ignoring case).
  void SelectSkinPlayerDTO(const FSkinPlayerDTO& Choice);
  void FillAccessoryBox(UScrollBox* Box, const std::vector<USkinAccessory*>& Accessories, int32& OutCount);
  void FillHeadSkinBox();
  void AddEmptySlots(UScrollBox* Box);

  // The selected index of a row (0, 1 or 2); -1 for another row.
  int32 GetSelectedIndex(int32 Row) const;

 protected:
  void ApplyCurrentSkinSelectionToUI(bool Animated);
  void SaveSkinSelection();
  void CancelSkinSelection();

  void BindWidgets() override;
  void NativeOnInitialized() override;

 private:
  int32* SelectedIndexOf(int32 Row);
  int32 CountOf(int32 Row) const;
  // The panel at Index of a row when it is of the row's panel type.
  UUserWidget* PanelAt(int32 Row, int32 Index) const;
  std::string IdAt(int32 Row, int32 Index) const;
  void PlayNavigateSound();
  void AddEntry(UScrollBox* Box, UClass* PanelClass, const std::function<void(UUserWidget*)>& Fill);
  USkinSubSystem* GetSkins() const;
  // The body skin of the choice the screen started from; the rows do not show one.
  std::string SelectedBodySkinId;
  FTimerHandle ApplyTimer;
};

// Skin and accessory ids are the same id whatever their letter case.
bool SameSkinId(const std::string& A, const std::string& B);
