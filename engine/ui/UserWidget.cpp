/*
 * Builds user widgets from JSON layouts and runs one viewport per world that ticks them, finds
 * what is under the pointer and routes input to them. Creation initialises a widget once;
 * AddToViewport then constructs it, FViewport::Tick drives it, and removal destructs it, after
 * which it can be added again. Two separate links join widgets: slots lead to the parent panel,
 * outers to the user widget whose layout made them. World lookup, key routing and hover clean-up
 * follow outers. Native hooks may add, remove or destroy widgets, so the viewport calls them from
 * copied lists of weak pointers.
 */
#include "engine/ui/UserWidget.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "engine/assets/ContentLoader.h"
#include "engine/core/InputLimits.h"
#include "engine/core/Paths.h"
#include "engine/ui/WidgetComponent.h"
#include "engine/world/World.h"
#include "engine/ui/Widgets.h"
#include "engine/world/World.h"

// ---- UWidget ----------------------------------------------------------------

UPanelSlot* UWidget::GetSlot() const { return Cast<UPanelSlot>(Slot.Get()); }

// Follows the slot, not the outer: null for a layout's root and for a user widget shown directly
// in the viewport, since neither sits in a panel.
UPanelWidget* UWidget::GetParent() const {
  UPanelSlot* S = GetSlot();
  return S ? S->Parent.Get() : nullptr;
}

void UWidget::RemoveFromParent() {
  if (UPanelWidget* P = GetParent()) P->RemoveChild(this);
}

// Starts at this widget itself, so a user widget gets itself back, even when it is nested in
// another one.
UUserWidget* UWidget::GetOwningUserWidget() const {
  for (UObject* O = const_cast<UWidget*>(this); O; O = O->GetOuter())
    if (auto* U = Cast<UUserWidget>(O)) return U;
  return nullptr;
}

// Starts at the outer and asks the nearest user widget, which prefers its player's world. Only a
// widget with no user widget above it falls back to UObject's lookup.
UWorld* UWidget::GetWorld() const {
  for (UObject* O = GetOuter(); O; O = O->GetOuter())
    if (auto* U = Cast<UUserWidget>(O)) return U->GetWorld();
  return UObject::GetWorld();
}

void UWidget::SetKeyboardFocus() {
  if (!bIsFocusable) return;
  if (UWorld* W = GetWorld()) FViewport::For(W).SetFocus(this);
}

EUINavigationAction GetNavigationActionFromKey(FName Key) {
  for (const char* K : {"Enter", "SpaceBar", "Gamepad_FaceButton_Bottom"})
    if (Key == FName(K)) return EUINavigationAction::Accept;
  for (const char* K : {"Escape", "BackSpace", "Gamepad_FaceButton_Right"})
    if (Key == FName(K)) return EUINavigationAction::Back;
  return EUINavigationAction::Invalid;
}

bool UWidget::HasKeyboardFocus() const {
  UWorld* W = GetWorld();
  return W && FViewport::For(W).GetFocusedWidget() == this;
}

// ---- Layout -----------------------------------------------------------------

namespace {
std::filesystem::path FindLayoutFile(const UClass* Class) {
  // The nearest class with a file wins: if B derives from A and only A.json exists, B is built
  // from A.json. UUserWidget itself ends the walk and is not looked up.
  for (const UClass* C = Class; C && C != UUserWidget::StaticClass(); C = C->GetSuperClass()) {
    auto P = FPaths::ContentDir() / "UI" / (C->GetName() + ".json");
    std::error_code Ec;
    // With the error code overload a file system error does not throw; it counts as no file here
    // and the walk goes on.
    if (std::filesystem::exists(P, Ec)) return P;
  }
  return {};
}

// A string member of a layout entry, or empty (also when it is not a string).
std::string StringMember(const nlohmann::json& E, const char* Key) {
  auto It = E.is_object() ? E.find(Key) : E.end();
  // The type is checked first because get<std::string> throws on any other JSON type.
  return It != E.end() && It->is_string() ? It->get<std::string>() : std::string();
}

// Out is written only once all four numbers have been checked, so after a failure the caller still
// has its own value.
bool ReadRect(const nlohmann::json& J, FWidgetRect& Out) {
  if (!J.is_array() || J.size() != 4) return false;
  for (auto& V : J)
    if (!V.is_number()) return false;
  Out = {J[0].get<float>(), J[1].get<float>(), J[2].get<float>(), J[3].get<float>()};
  return true;
}

// A layout entry's "properties": the widget's content-editable members.
void ApplyLayoutProperties(UWidget* W, const nlohmann::json& E, const std::string& Name) {
  if (!W || !E.contains("properties")) return;
  FContentLoader::ApplyProperties(W, E["properties"], "layout child '" + qb::Excerpt(Name) + "'");
}

// Visits parents before children. With bIntoUserWidgets false a nested user widget is itself
// visited but not entered; as that also holds for the starting widget, callers start at the root
// widget and not at the user widget.
void ForEachInTree(UWidget* W, const std::function<void(UWidget*)>& Fn, bool bIntoUserWidgets) {
  if (!W) return;
  Fn(W);
  if (!bIntoUserWidgets && W->IsA<UUserWidget>()) return;
  W->ForEachChild([&](UWidget* C) { ForEachInTree(C, Fn, bIntoUserWidgets); });
}

// User widgets nested in Owner's layout (not those nested deeper).
std::vector<UUserWidget*> NestedUserWidgets(const UUserWidget* Owner) {
  std::vector<UUserWidget*> Out;
  // Each branch ends at the first user widget found. Construct, Destruct and TickWidget recurse
  // through this list, so every level deals only with its own direct nested widgets.
  std::function<void(UWidget*)> Walk = [&](UWidget* W) {
    if (auto* U = Cast<UUserWidget>(W)) {
      Out.push_back(U);
      return;
    }
    W->ForEachChild(Walk);
  };
  if (UWidget* R = Owner->GetRootWidget()) Walk(R);
  return Out;
}
}  // namespace

// Called by BindWidget: Found is null when the layout has no such child, otherwise it is the child
// of the wrong type. A missing optional child is not reported, but an optional child of the wrong
// type is.
void UUserWidget::ReportBadBinding(FName Name, UClass* Expected, UWidget* Found) const {
  if (Found)
    QB_LOG(UI, Warning, "{}: layout child '{}' is a {}, not a {}; left unbound", GetClass()->GetName(), Name.ToString(),
           Found->GetClass()->GetName(), Expected->GetName());
  else
    QB_LOG(UI, Warning, "{}: layout has no child '{}' ({}); left unbound", GetClass()->GetName(), Name.ToString(),
           Expected->GetName());
}

// Makes the widget tree and stores its root. Each early return leaves RootWidget null, which the
// other methods accept; Initialize still goes on to bind and to call NativeOnInitialized.
void UUserWidget::BuildFromLayout() {
  auto Path = FindLayoutFile(GetClass());
  if (Path.empty()) {
    // A missing layout is reported once per class, however many instances are made.
    static std::unordered_set<const UClass*> Reported;
    if (Reported.insert(GetClass()).second)
      QB_LOG(UI, Warning, "{}: no layout in UI/; the widget has no children", GetClass()->GetName());
    return;
  }
  std::string Text, Why;
  nlohmann::json J;
  if (FInputLimits::Content.ReadFile(Path, Text, Why) != EInputRead::Ok ||
      !FInputLimits::Content.ParseJson(Text, J, Why)) {
    QB_LOG(UI, Warning, "{}: layout {}: {}; the widget has no children", GetClass()->GetName(), Path.string(), Why);
    return;
  }
  if (!J.is_object() || !J.contains("root") || !J["root"].is_object()) {
    QB_LOG(UI, Warning, "{}: layout {} is not a JSON object with a \"root\"; the widget has no children",
           GetClass()->GetName(), Path.string());
    return;
  }
  APlayerController* PC = OwningPlayer.Get();
  // Makes one entry with its whole subtree and returns it unattached; the caller puts it in a
  // panel. Null means the entry was refused, and its subtree with it.
  std::function<UWidget*(const nlohmann::json&, int)> Make = [&](const nlohmann::json& E, int Depth) -> UWidget* {
    // The root has depth 0, so depths 0 to 32 are built, which is 33 levels. An entry at depth 33
    // is dropped without a warning.
    if (Depth > 32 || !E.is_object()) return nullptr;
    const std::string ClassName = StringMember(E, "class");
    const std::string Name = StringMember(E, "name");
    UClass* C = FTypeRegistry::Get().FindClass(ClassName);
    if (!C || !C->IsChildOf(UWidget::StaticClass()) || C->IsAbstract()) {
      QB_LOG(UI, Warning, "{}: layout child '{}' has unknown widget class '{}'; skipped", GetClass()->GetName(),
             qb::Excerpt(Name), qb::Excerpt(ClassName));
      return nullptr;
    }
    UWidget* W = nullptr;
    if (C->IsChildOf(UUserWidget::StaticClass())) {
      // Layouts that nest each other would never end.
      static int32 UserWidgetNesting = 0;
      // The class test catches a layout that directly holds its own class. The counter catches
      // longer loops: A holding B holding A raises it by one per nested Initialize, until the
      // entry that finds it at 16 is refused. Depth cannot do this, as it restarts at 0 in every
      // layout.
      if (C == GetClass() || UserWidgetNesting >= 16) {
        QB_LOG(UI, Warning, "{}: layout child '{}' nests user widgets in a loop; skipped", GetClass()->GetName(),
               qb::Excerpt(Name));
        return nullptr;
      }
      // Nested user widgets belong to the same player, outer this widget.
      auto* U = Cast<UUserWidget>(StaticConstructObject(C, this, Name.empty() ? NAME_None : FName(Name)));
      ApplyLayoutProperties(U, E, Name);  // before it builds: its own settings may shape it
      ++UserWidgetNesting;
      // Builds the nested widget's own tree and runs its NativeOnInitialized before this widget
      // has its RootWidget or bindings. PC is null when this widget has no player. The counter
      // must go up and down around this call in pairs, because it is shared by all layouts being
      // built.
      if (U) U->Initialize(PC);
      --UserWidgetNesting;
      W = U;
    } else {
      W = Cast<UWidget>(StaticConstructObject(C, this, Name.empty() ? NAME_None : FName(Name)));
      ApplyLayoutProperties(W, E, Name);
    }
    if (!W) return nullptr;
    // Stays all zero when the entry has no rect or a bad one. An empty rect is meaningful: a root
    // then fills its user widget, and a nested user widget reports its own root's size.
    FWidgetRect R;
    if (E.contains("rect") && !ReadRect(E["rect"], R))
      QB_LOG(UI, Warning, "{}: layout child '{}' has a bad rect (want [x, y, w, h])", GetClass()->GetName(),
             qb::Excerpt(Name));
    // For a nested user widget the rect and visibility arrive after its Initialize, so its
    // NativeOnInitialized does not see them yet.
    W->SetRect(R);
    if (E.contains("visibility") && E["visibility"].is_string()) {
      // A name the enum does not know leaves the visibility as it was, without a warning.
      if (auto V = TQbEnum<ESlateVisibility>::Get()->ValueByName(E["visibility"].get<std::string>()))
        W->SetVisibility(ESlateVisibility(*V));
    }
    if (auto* Box = Cast<UScrollBox>(W)) {
      const std::string O = StringMember(E, "orientation");
      if (O == "Horizontal") Box->SetOrientation(Orient_Horizontal);
      else if (!O.empty() && O != "Vertical")
        QB_LOG(UI, Warning, "{}: layout child '{}' has orientation '{}' (want Horizontal or Vertical); kept vertical",
               GetClass()->GetName(), qb::Excerpt(Name), qb::Excerpt(O));
    }
    if (E.contains("children")) {
      // A nested user widget is no panel, so it cannot be given children here; they come from its
      // own layout.
      auto* Panel = Cast<UPanelWidget>(W);
      if (!Panel || !E["children"].is_array()) {
        QB_LOG(UI, Warning, "{}: layout child '{}' is not a panel; its children are skipped", GetClass()->GetName(),
               qb::Excerpt(Name));
      } else {
        for (auto& CE : E["children"]) {
          UWidget* Child = Make(CE, Depth + 1);
          if (!Child) continue;
          UPanelSlot* S = Panel->AddChild(Child);
          if (!S) {
            QB_LOG(UI, Warning, "{}: '{}' holds one child only; '{}' skipped", GetClass()->GetName(), qb::Excerpt(Name),
                   qb::Excerpt(StringMember(CE, "name")));
            continue;
          }
          // Can only be read now, since the slot comes from AddChild.
          if (CE.contains("slot")) S->ReadLayout(CE["slot"]);
        }
      }
    }
    return W;
  };
  // Set only after the whole tree is made, so GetWidgetFromName finds nothing while entries are
  // still being built.
  RootWidget = Make(J["root"], 0);
  // The layout's own "properties" are this widget's settings, as a designer sets a class's defaults.
  if (J.contains("properties")) FContentLoader::ApplyProperties(this, J["properties"], Path.filename().string());
}

// The first match wins, parents before children and earlier siblings before later ones. A nested
// user widget can be found by its name, but the widgets inside it cannot; ask the nested one for
// those.
UWidget* UUserWidget::GetWidgetFromName(FName Name) const {
  UWidget* Found = nullptr;
  ForEachInTree(RootWidget.Get(), [&](UWidget* W) {
    if (!Found && W->GetFName() == Name) Found = W;
  }, false);
  return Found;
}

// ---- UUserWidget ------------------------------------------------------------

UUserWidget* UUserWidget::CreateWidgetInstance(APlayerController& Owner, UClass* WidgetClass, FName Name) {
  // The class is checked before anything is constructed, so a refused request leaves no object
  // behind.
  if (!WidgetClass || !WidgetClass->IsChildOf(UUserWidget::StaticClass()) || WidgetClass->IsAbstract()) return nullptr;
  if (!IsValid(&Owner) || !Owner.IsLocalController()) return nullptr;
  UUserWidget* W = Cast<UUserWidget>(StaticConstructObject(WidgetClass, &Owner, Name));
  if (!W) return nullptr;
  // It goes with its player, and before that once nothing shows or holds it.
  W->SetFlags(RF_KeptByReference);
  // The tree is built and bound by the time the caller gets the widget, but NativeConstruct waits
  // until it is added to the viewport.
  W->Initialize(&Owner);
  return W;
}

// Only the first valid local controller is tried; if creation fails for it, the result is null and
// later controllers are not asked.
UUserWidget* UUserWidget::CreateWidgetForLocalPlayer(UWorld& World, UClass* WidgetClass, FName Name) {
  for (const auto& P : World.GetPlayerControllers())
    if (APlayerController* PC = P.Get(); IsValid(PC) && PC->IsLocalController())
      return CreateWidgetInstance(*PC, WidgetClass, Name);
  return nullptr;
}

UUserWidget* UUserWidget::CreateWidgetInstance(UObject& Outer, UClass* WidgetClass, FName Name) {
  if (!WidgetClass || !WidgetClass->IsChildOf(UUserWidget::StaticClass()) || WidgetClass->IsAbstract()) return nullptr;
  UWorld* World = Outer.GetWorld();
  if (!IsValid(&Outer) || !World || World->GetNetMode() == ENetMode::DedicatedServer) return nullptr;
  UUserWidget* W = Cast<UUserWidget>(StaticConstructObject(WidgetClass, &Outer, Name));
  if (!W) return nullptr;
  // Without a player GetOwningPlayer returns null, and GetWorld uses UObject's lookup instead of
  // the controller's world.
  W->Initialize(nullptr);
  return W;
}

// Runs once per widget, in a fixed order: the player is set first because the layout hands it to
// nested user widgets, binding needs the finished tree, and NativeOnInitialized may use the bound
// members.
void UUserWidget::Initialize(APlayerController* Owner) {
  if (bInitialized) return;
  OwningPlayer = Owner;
  bInitialized = true;
  BuildFromLayout();
  BindWidgets();
  NativeOnInitialized();
}

UWorld* UUserWidget::GetWorld() const {
  APlayerController* PC = OwningPlayer.Get();
  return PC ? PC->GetWorld() : UObject::GetWorld();
}

// The position is always the widget's own; only the size may come from the root. With Rect {5, 5,
// 0, 0} and a 200 by 40 root the result is {5, 5, 200, 40}. One side of zero is enough to make
// Rect empty and replace both sides.
FWidgetRect UUserWidget::GetDesiredRect() const {
  const UWidget* R = RootWidget.Get();
  if (!Rect.IsEmpty() || !R) return Rect;
  return {Rect.X, Rect.Y, R->GetRect().Width, R->GetRect().Height};
}

void UUserWidget::ForEachChild(const std::function<void(UWidget*)>& Fn) const {
  if (UWidget* R = RootWidget.Get()) Fn(R);
}

void UUserWidget::ArrangeChildren(const FWidgetRect& Abs) {
  Geometry = Abs;
  if (UWidget* R = RootWidget.Get()) {
    FWidgetRect RR = R->GetRect();
    // An unsized root keeps its offset and takes the full size given. For Abs {100, 50, 400, 300}
    // and a root rect of {10, 20, 0, 0} the root is placed at {110, 70, 400, 300}.
    if (RR.IsEmpty()) RR = {RR.X, RR.Y, Abs.Width, Abs.Height};
    R->ArrangeChildren({Abs.X + RR.X, Abs.Y + RR.Y, RR.Width, RR.Height});
  }
}

// The layout's plain widgets are synchronised first, then this widget, so NativeConstruct sees
// them up to date. Nested user widgets are left out of the first pass because each does the same
// in its own Construct afterwards.
void UUserWidget::Construct() {
  if (bConstructed) return;
  bConstructed = true;
  ForEachInTree(RootWidget.Get(), [](UWidget* W) {
    if (!W->IsA<UUserWidget>()) W->SynchronizeProperties();
  }, false);
  SynchronizeProperties();
  NativeConstruct();
  // Collected after NativeConstruct, so user widgets it put into the tree are constructed too. One
  // already constructed returns at once.
  for (UUserWidget* U : NestedUserWidgets(this))
    if (IsValid(U)) U->Construct();
}

// The reverse of Construct: nested user widgets go first, so NativeDestruct runs once they have
// ended.
void UUserWidget::Destruct() {
  if (!bConstructed) return;
  bConstructed = false;
  for (UUserWidget* U : NestedUserWidgets(this))
    if (IsValid(U)) U->Destruct();
  NativeDestruct();
}

void UUserWidget::AddToViewport(int32 InZOrder) {
  // A widget is either on screen by itself or inside a panel, not both; a second call does not
  // change the Z order.
  if (bInViewport || GetParent()) return;
  UWorld* W = GetWorld();
  if (!W) return;
  // Must be set before Add, which sorts by GetZOrder.
  ZOrder = InZOrder;
  bInViewport = true;
  // Add refreshes the hover at once, so NativeOnMouseEnter can reach this widget before
  // NativeConstruct has run.
  FViewport::For(W).Add(this, InZOrder);
  Construct();
}

void UUserWidget::RemoveFromParent() {
  if (!bInViewport) {
    if (GetParent()) {
      Destruct();
      UWidget::RemoveFromParent();
    }
    return;
  }
  // Cleared first, so a hook that calls this again does not repeat the removal. The viewport lets
  // go before Destruct, so a focused widget that loses focus here hears of it before
  // NativeDestruct.
  bInViewport = false;
  if (UWorld* W = GetWorld()) FViewport::For(W).Remove(this);
  Destruct();
}

void UUserWidget::TickWidget(float DeltaTime) {
  // A collapsed or hidden widget skips its bindings and its nested user widgets as well.
  if (!bConstructed || !IsVisible()) return;
  ForEachInTree(RootWidget.Get(), [](UWidget* W) { W->TickBindings(); }, false);
  NativeTick(DeltaTime);
  // The handler may have taken this widget off screen.
  if (!bConstructed || !IsValid(this)) return;
  // Weak pointers, because one nested tick may destroy its siblings. bConstructed is tested again
  // each round so that the rest are skipped once this widget has been taken off screen.
  std::vector<TWeakObjectPtr<UUserWidget>> Nested;
  for (UUserWidget* U : NestedUserWidgets(this)) Nested.emplace_back(U);
  for (auto& N : Nested)
    if (UUserWidget* U = N.Get(); IsValid(U) && bConstructed) U->TickWidget(DeltaTime);
}

// ---- FViewport --------------------------------------------------------------

namespace {
// A function static, so the map is made on first use and does not depend on the order in which
// globals are initialised.
std::unordered_map<const UWorld*, FViewport>& Viewports() {
  static std::unordered_map<const UWorld*, FViewport> V;
  return V;
}

// What is on screen stays alive while it is there.
const bool GViewportsReported = [] {
  FUObjectArray::AddReferencer([](FReferenceCollector& Collector) {
    for (const auto& [World, V] : Viewports()) V.AddReferencedObjects(Collector);
  });
  return true;
}();
}  // namespace

void FViewport::AddReferencedObjects(FReferenceCollector& Collector) const {
  // Widgets holds weak pointers, which keep nothing alive by themselves; this report does. Focus,
  // hover and screen components are not reported and may turn null at any time.
  for (const auto& W : Widgets) Collector.AddReferencedObject(W.Get());
}

// Makes the viewport on first request. References stay good while other worlds are added, as
// unordered_map does not move its elements, but not after Forget for the same world.
FViewport& FViewport::For(UWorld* World) { return Viewports()[World]; }
void FViewport::Forget(UWorld* World) { Viewports().erase(World); }

// The Z order argument is not used; sorting reads each widget's own. Adding a widget of Z 0 to a
// list with Z 0, 0, 5 puts it third, below the 5.
void FViewport::Add(UUserWidget* W, int32) {
  Widgets.push_back(W);
  // Stable: among equal Z, later widgets draw over earlier ones.
  std::stable_sort(Widgets.begin(), Widgets.end(), [](const auto& a, const auto& b) {
    return (a.Get() ? a->GetZOrder() : 0) < (b.Get() ? b->GetZOrder() : 0);
  });
  UpdateHover();
}

void FViewport::Remove(UUserWidget* W) {
  std::erase(Widgets, TWeakObjectPtr<UUserWidget>(W));
  // Focus and hover do not stay on what left the screen.
  if (UWidget* F = Focused.Get(); F && (F == W || F->GetOwningUserWidget() == W)) SetFocus(nullptr);
  // Walks the outers, so widgets inside nested user widgets are dropped too, along with entries
  // whose widget is gone.
  std::erase_if(Hovered, [&](const TWeakObjectPtr<UWidget>& H) {
    for (UObject* O = H.Get(); O; O = O->GetOuter())
      if (O == W) return true;
    return !H.Get();
  });
}

void FViewport::RemoveAllWidgets() {
  // A copy, because each RemoveFromParent comes back through Remove and erases from Widgets.
  auto Copy = Widgets;
  for (auto& W : Copy)
    if (UUserWidget* U = W.Get()) U->RemoveFromParent();
  Widgets.clear();
  Hovered.clear();
}

std::vector<UUserWidget*> FViewport::GetWidgets() const {
  std::vector<UUserWidget*> Out;
  for (auto& W : Widgets)
    if (UUserWidget* U = W.Get()) Out.push_back(U);
  return Out;
}

void FViewport::AddScreenComponent(UWidgetComponent* C) {
  TWeakObjectPtr<UWidgetComponent> P(C);
  if (C && std::find(ScreenComponents.begin(), ScreenComponents.end(), P) == ScreenComponents.end())
    ScreenComponents.push_back(P);
}

void FViewport::RemoveScreenComponent(UWidgetComponent* C) {
  std::erase_if(ScreenComponents, [C](const TWeakObjectPtr<UWidgetComponent>& P) { return !P.Get() || P.Get() == C; });
}

// Screen components are placed before the widgets tick, and hover is refreshed last so that it
// reflects what the ticks moved, showed or removed.
void FViewport::Tick(float DeltaTime) {
  std::erase_if(ScreenComponents, [](const TWeakObjectPtr<UWidgetComponent>& P) { return !IsValid(P.Get()); });
  for (auto& P : std::vector<TWeakObjectPtr<UWidgetComponent>>(ScreenComponents))
    if (UWidgetComponent* C = P.Get(); IsValid(C)) C->UpdateScreenPlacement(*this);
  std::vector<TWeakObjectPtr<UUserWidget>> Copy = Widgets;
  // A widget removed by an earlier one's tick is skipped; one added during this loop is not in the
  // copy and first ticks on the next call.
  for (auto& W : Copy)
    if (UUserWidget* U = W.Get(); IsValid(U) && U->IsInViewport()) U->TickWidget(DeltaTime);
  UpdateHover();
}

std::vector<UWidget*> FViewport::HitTest(float X, float Y) {
  // Fills Out with the hit chain from outermost to deepest and returns whether there was one.
  // Children are tried last to first, since later ones lie on top. A widget that does not take the
  // pointer itself is left out of the chain but still lets its children be hit: a
  // SelfHitTestInvisible panel over a Visible button gives just the button.
  std::function<bool(UWidget*, std::vector<UWidget*>&)> Path = [&](UWidget* W, std::vector<UWidget*>& Out) {
    if (!IsValid(W) || !W->IsVisible() || W->GetVisibility() == ESlateVisibility::HitTestInvisible) return false;
    // Fails before any child is tried, so a part of a child that sticks out of its parent cannot
    // be hit.
    if (!W->GetCachedGeometry().Contains(X, Y)) return false;
    std::vector<UWidget*> Children;
    W->ForEachChild([&](UWidget* C) { Children.push_back(C); });
    std::vector<UWidget*> Sub;
    for (auto It = Children.rbegin(); It != Children.rend() && Sub.empty(); ++It) Path(*It, Sub);
    if (W->IsSelfHitTestVisible() || !Sub.empty()) {
      if (W->IsSelfHitTestVisible()) Out.push_back(W);
      Out.insert(Out.end(), Sub.begin(), Sub.end());
      return true;
    }
    return false;
  };
  auto Top = GetWidgets();
  // From the highest Z down; the first widget with a hit hides those below it. Each one is
  // arranged just before its test because the test reads cached geometry.
  for (auto It = Top.rbegin(); It != Top.rend(); ++It) {
    UUserWidget* U = *It;
    FWidgetRect R = U->GetRect();
    // An empty rect means the whole screen, by default {0, 0, 1920, 1080}, and its offset is
    // ignored.
    if (R.IsEmpty()) R = {0, 0, Width, Height};
    U->ArrangeChildren(R);
    std::vector<UWidget*> Out;
    if (Path(U, Out)) return Out;
  }
  return {};
}

std::vector<UWidget*> FViewport::GetWidgetsUnderPointer() const {
  std::vector<UWidget*> Out;
  for (auto& H : Hovered)
    if (UWidget* W = H.Get(); IsValid(W)) Out.push_back(W);
  return Out;
}

// Hovered already holds the new chain when the hooks run. Widgets left behind are told first,
// deepest to outermost; then the new ones, outermost to deepest. Those in both chains hear
// nothing.
void FViewport::UpdateHover() {
  std::vector<UWidget*> Now = HitTest(PointerX, PointerY);
  std::vector<TWeakObjectPtr<UWidget>> Old = std::move(Hovered);
  Hovered.clear();
  for (UWidget* W : Now) Hovered.emplace_back(W);
  auto In = [](const std::vector<UWidget*>& V, UWidget* W) { return std::find(V.begin(), V.end(), W) != V.end(); };
  for (auto It = Old.rbegin(); It != Old.rend(); ++It)
    if (UWidget* W = It->Get(); IsValid(W) && !In(Now, W)) W->NativeOnMouseLeave();
  std::vector<UWidget*> OldRaw;
  for (auto& O : Old) OldRaw.push_back(O.Get());
  // Walks a copy because an enter hook may change what is on screen, which updates Hovered again.
  for (auto& N : std::vector<TWeakObjectPtr<UWidget>>(Hovered))
    if (UWidget* W = N.Get(); IsValid(W) && !In(OldRaw, W)) W->NativeOnMouseEnter();
}

void FViewport::SetPointerPosition(float X, float Y) {
  PointerX = X;
  PointerY = Y;
  UpdateHover();
}

void FViewport::PressPointer() {
  UpdateHover();
  auto Path = Hovered;
  // Deepest first, moving outwards until a widget handles the press.
  for (auto It = Path.rbegin(); It != Path.rend(); ++It)
    if (UWidget* W = It->Get(); IsValid(W) && W->NativeOnMouseButtonDown().IsEventHandled()) break;
}

// The release goes to what is under the pointer now, which need not be the widget that got the
// press.
void FViewport::ReleasePointer() {
  UpdateHover();
  auto Path = Hovered;
  for (auto It = Path.rbegin(); It != Path.rend(); ++It)
    if (UWidget* W = It->Get(); IsValid(W) && W->NativeOnMouseButtonUp().IsEventHandled()) break;
}

namespace {
// The focused widget, then each widget that holds it, until one handles it.
bool RouteKey(UWidget* Focused, const std::function<FReply(UWidget&)>& Send) {
  std::vector<TWeakObjectPtr<UWidget>> Path;
  // Layout widgets have their user widget as outer, so a key goes from the focused widget to its
  // user widget and on to any enclosing one. The path is fixed before sending, and widgets
  // destroyed on the way are skipped. Without focus it is empty and the key goes unhandled.
  for (UObject* O = Focused; O; O = O->GetOuter())
    if (auto* W = Cast<UWidget>(O)) Path.emplace_back(W);
  for (auto& P : Path)
    if (UWidget* W = P.Get(); IsValid(W) && Send(*W).IsEventHandled()) return true;
  return false;
}
}  // namespace

bool FViewport::PressKey(FName Key) {
  return RouteKey(Focused.Get(), [&](UWidget& W) { return W.NativeOnKeyDown(Key); });
}

bool FViewport::ReleaseKey(FName Key) {
  return RouteKey(Focused.Get(), [&](UWidget& W) { return W.NativeOnKeyUp(Key); });
}

namespace {
// A UI-only player's keys reach the focused widget of its world.
void RouteWidgetKey(APlayerController& PC, FName Key, EInputEvent Event) {
  UWorld* W = PC.GetWorld();
  if (!W) return;
  FViewport& V = FViewport::For(W);
  if (Event == IE_Pressed)
    V.PressKey(Key);
  else
    V.ReleaseKey(Key);
}
// The flag only serves to register the route while globals are initialised; the comma expression
// makes it true.
const bool bWidgetKeysRouted = (APlayerController::SetWidgetKeyRoute(&RouteWidgetKey), true);
}  // namespace

void FViewport::SetFocus(UWidget* W) {
  UWidget* Old = Focused.Get();
  if (Old == W) return;
  if (auto* U = Cast<UUserWidget>(W); U && !U->bIsFocusable) return;
  // Set before the hooks, so that HasKeyboardFocus is already right inside them. If the focus-lost
  // hook moves the focus elsewhere, the test below keeps W from being told it received it.
  Focused = W;
  if (IsValid(Old)) Old->NativeOnFocusLost();
  if (IsValid(W) && Focused.Get() == W) W->NativeOnFocusReceived();
}

void UWidgetLayoutLibrary::RemoveAllWidgets(const UObject* WorldContext) {
  // Does nothing for a null context or one without a world.
  if (UWorld* W = WorldContext ? WorldContext->GetWorld() : nullptr) FViewport::For(W).RemoveAllWidgets();
}

// Layout files give visibility by name and BuildFromLayout looks it up in the registered enum, so
// renaming a value affects the layouts that use it.
QB_IMPLEMENT_ENUM(EUINavigationAction, QB_PACKAGE_ENGINE, Invalid, Accept, Back)
QB_IMPLEMENT_ENUM(ESlateVisibility, QB_PACKAGE_ENGINE, Visible, Collapsed, Hidden, HitTestInvisible, SelfHitTestInvisible)
QB_IMPLEMENT_CLASS(UWidget, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Function("SetVisibility").Callable();
  C.Function("GetVisibility").Pure();
  C.Function("SetKeyboardFocus").Callable();
  C.Function("HasKeyboardFocus").Pure();
  C.Function("RemoveFromParent").Callable();
}
QB_IMPLEMENT_CLASS(UUserWidget, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Function("AddToViewport").Callable();
  C.Function("RemoveFromViewport").Callable();
  C.Function("GetOwningPlayer").Pure();
  C.Function("IsInViewport").Pure();
}
