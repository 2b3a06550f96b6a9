#pragma once
// The island's explanations. The tutorial window is a small picture book:
// one page at a time, a knob per page marking the current one, left and
// right without wrap-around, and a close. The minigame explanation carries
// the coming minigame's data asset for content to present.
//
// Closing: OnClosed is told once per opening, whichever way the window goes
// (Quit, FireCloseEvent, or being taken off the screen by someone else), so
// a listener that gives the player back the game's input always runs.
#include "engine/assets/Texture2D.h"
#include "engine/ui/Widgets.h"
#include "quarbelt/framework/QuarbeltModule.h"

class UMiniGameDataAsset;

class UTutorialImageSelectionKnob : public UUserWidget {
 public:
  QB_CLASS(UTutorialImageSelectionKnob, UUserWidget)
  bool IsSelected = false;
  void SetIsSelected(bool Value) { IsSelected = Value; }
};

class UTutorialWidget : public UUserWidget {
 public:
  QB_CLASS(UTutorialWidget, UUserWidget)
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnClosed);

  std::vector<TObjectPtr<UTexture2D>> TutorialImages;
  TObjectPtr<UImage> TutorialDisplayImage;
  int32 TutorialImageIndex = 0;
  TObjectPtr<UHorizontalBox> SelectionKnobsBox;
  TSubclassOf<UTutorialImageSelectionKnob> SelectionKnobClass;
  std::vector<TObjectPtr<UTutorialImageSelectionKnob>> SelectionKnobs;
  FOnClosed OnClosed;

  // A window taken off the screen is closed: its listeners are told.
  void RemoveFromParent() override;
  bool IsClosed() const { return bClosed; }

 protected:
  void BindWidgets() override;
  void NativeOnInitialized() override;
  void NativeConstruct() override;

  void NavigateLeft();
  void NavigateRight();
  UTexture2D* GetCurrentImage() const;
  int32 GetImageCount() const { return int32(TutorialImages.size()); }
  void UpdateSelectionKnobs();
  // Tells the listeners only; the HUD's handler then takes the window away.
  void FireCloseEvent();
  // Off the screen, and the listeners are told.
  void Quit();

 private:
  bool bClosed = false;
};

class UTutoMiniGameWidget : public UUserWidget {
 public:
  QB_CLASS(UTutoMiniGameWidget, UUserWidget)
  TObjectPtr<UMiniGameDataAsset> MiniGameDataAsset;
  // Raised by the HUD once MiniGameDataAsset is set; content presents it.
  virtual void RefreshValue() {}
};
