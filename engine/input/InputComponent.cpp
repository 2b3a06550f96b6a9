/*
 * Turns config text into key mappings and, frame by frame, turns key values into calls on bound
 * functions. UInputSettings parses the mappings through ParseTuple and answers which keys drive a
 * name; UInputComponent::ProcessInput asks it for those keys, reads them from an input source and
 * fires the bindings. A source has to be polled before ProcessInput for its values to be current.
 * Down states and axis values are remembered between frames, which is how presses and releases are
 * told from held keys.
 */
#include "engine/input/InputComponent.h"

#include <cmath>

#include "engine/config/ConfigCache.h"

namespace {
const char* InputSection = "/Script/Engine.InputSettings";

// "(A="x",B=y)" into key/value pairs; false when not of that shape.
bool ParseTuple(const std::string& Text, std::vector<std::pair<std::string, std::string>>& Out) {
  std::string T = qb::Trim(Text);
  if (T.size() < 2 || T.front() != '(' || T.back() != ')') return false;
  T = T.substr(1, T.size() - 2);
  // Each pass reads one pair and leaves i after its comma. (ActionName="MenuBack",Key=Escape)
  // gives ActionName/MenuBack, then Key/Escape. An empty "()" and a trailing comma are accepted.
  size_t i = 0;
  while (i < T.size()) {
    size_t Eq = T.find('=', i);
    if (Eq == std::string::npos) return false;
    std::string Key = qb::Trim(T.substr(i, Eq - i));
    size_t j = Eq + 1;
    while (j < T.size() && T[j] == ' ') ++j;
    std::string Value;
    // A quoted value may contain commas and keeps its inner spaces, but it ends at the next quote:
    // there is no escape for a quote inside it.
    if (j < T.size() && T[j] == '"') {
      size_t End = T.find('"', j + 1);
      if (End == std::string::npos) return false;
      Value = T.substr(j + 1, End - j - 1);
      j = End + 1;
      while (j < T.size() && T[j] == ' ') ++j;
    } else {
      size_t End = T.find(',', j);
      if (End == std::string::npos) End = T.size();
      Value = qb::Trim(T.substr(j, End - j));
      j = End;
    }
    if (Key.empty()) return false;
    Out.emplace_back(Key, Value);
    if (j < T.size()) {
      // After a closing quote only spaces, a comma or the end may follow, so (A="x"y) is refused.
      // Out may already hold earlier pairs then; both callers drop them.
      if (T[j] != ',') return false;
      ++j;
    }
    i = j;
  }
  return true;
}

// Ignores case, so "actionname" in the config matches as well.
bool Same(const std::string& a, const char* b) { return qb::ToLower(a) == qb::ToLower(std::string(b)); }
}  // namespace

bool UInputSettings::ParseActionMapping(const std::string& Text, FInputActionKeyMapping& Out) {
  std::vector<std::pair<std::string, std::string>> KV;
  if (!ParseTuple(Text, KV)) return false;
  FInputActionKeyMapping M;
  // Unknown keys are ignored, and when a key is repeated the last one wins.
  for (auto& [K, V] : KV) {
    if (Same(K, "ActionName")) M.ActionName = FName(V);
    else if (Same(K, "Key")) M.Key = FName(V);
  }
  // Both names are required. Out is written only after this check, so a failed parse leaves the
  // caller's value as it was.
  if (M.ActionName.IsNone() || M.Key.IsNone()) return false;
  Out = M;
  return true;
}

bool UInputSettings::ParseAxisMapping(const std::string& Text, FInputAxisKeyMapping& Out) {
  std::vector<std::pair<std::string, std::string>> KV;
  if (!ParseTuple(Text, KV)) return false;
  FInputAxisKeyMapping M;
  for (auto& [K, V] : KV) {
    if (Same(K, "AxisName")) M.AxisName = FName(V);
    else if (Same(K, "Key")) M.Key = FName(V);
    else if (Same(K, "Scale")) {
      char* End = nullptr;
      float S = std::strtof(V.c_str(), &End);
      // Refuses trailing text such as "1.0x" and overflow such as "1e999", which strtof returns as
      // infinity. Empty text needs its own test, because End then points at the terminator as it
      // does after a full parse. A mapping with no Scale keeps 1.
      if (V.empty() || *End != '\0' || !std::isfinite(S)) return false;
      M.Scale = S;
    }
  }
  if (M.AxisName.IsNone() || M.Key.IsNone()) return false;
  Out = M;
  return true;
}

UInputSettings* UInputSettings::Get() {
  static TObjectPtr<UInputSettings> Settings;
  if (!Settings) {
    Settings = NewObject<UInputSettings>();
    Settings->AddToRoot();  // held by this static alone
    Settings->Reload();
  }
  return Settings.Get();
}

void UInputSettings::Reload() {
  // Cleared first, so a reload replaces the mappings instead of adding to them.
  ActionMappings.clear();
  AxisMappings.clear();
  auto& Config = FConfigCache::Get();
  for (const std::string& V : Config.GetArray(InputSection, "ActionMappings", "Input")) {
    FInputActionKeyMapping M;
    if (ParseActionMapping(V, M)) ActionMappings.push_back(M);
    else QB_LOG(Input, Warning, "Input config: bad action mapping '{}' skipped", V);
  }
  for (const std::string& V : Config.GetArray(InputSection, "AxisMappings", "Input")) {
    FInputAxisKeyMapping M;
    if (ParseAxisMapping(V, M)) AxisMappings.push_back(M);
    else QB_LOG(Input, Warning, "Input config: bad axis mapping '{}' skipped", V);
  }
}

std::vector<FName> UInputSettings::GetKeysForAction(FName Action) const {
  std::vector<FName> Out;
  for (auto& M : ActionMappings)
    if (M.ActionName == Action) Out.push_back(M.Key);
  return Out;
}

// The pointers lead into AxisMappings and are good only until that vector changes; Reload
// invalidates them.
std::vector<const FInputAxisKeyMapping*> UInputSettings::GetKeysForAxis(FName Axis) const {
  std::vector<const FInputAxisKeyMapping*> Out;
  for (auto& M : AxisMappings)
    if (M.AxisName == Axis) Out.push_back(&M);
  return Out;
}

void FScriptedInputSource::Poll(float) {
  if (Next < Script.size()) {
    // The step is copied and Next advanced before the call, since a step may queue more steps and
    // so reallocate Script. Keys it sets stay set on later frames until changed.
    auto Step = Script[Next++];
    Step(*this);
  }
}

float FScriptedInputSource::GetKeyValue(FName Key) const {
  auto It = Keys.find(Key);
  return It == Keys.end() ? 0.f : It->second;
}

std::vector<FName> FScriptedInputSource::GetKeysDown() const {
  std::vector<FName> Out;
  for (const auto& [Key, Value] : Keys)
    if (Value != 0.f) Out.push_back(Key);
  return Out;
}

void UInputComponent::AddAction(FName Action, EInputEvent Event, const UObject* Object, std::function<void()> Fn) {
  // The flag records whether an object was given at all; the weak pointer alone could not tell a
  // binding without an object from one whose object is gone.
  Actions.push_back({Action, Event, Object != nullptr, FWeakObjectPtr(Object), std::move(Fn)});
}

void UInputComponent::AddAxis(FName Axis, const UObject* Object, std::function<void(float)> Fn) {
  Axes.push_back({Axis, Object != nullptr, FWeakObjectPtr(Object), std::move(Fn)});
}

void UInputComponent::RemoveBindingsFor(const UObject* Object) {
  // Bindings made without an object are kept, even when Object is null.
  std::erase_if(Actions, [&](const FAction& A) { return A.bHasObject && A.Object.GetEvenIfGarbage() == Object; });
  std::erase_if(Axes, [&](const FAxis& A) { return A.bHasObject && A.Object.GetEvenIfGarbage() == Object; });
}

void UInputComponent::ClearBindings() {
  // Down states and axis values are kept, so an action bound again while its key is still held
  // raises no second press.
  Actions.clear();
  Axes.clear();
}

int32 UInputComponent::NumActionBindings() const { return int32(Actions.size()); }
int32 UInputComponent::NumAxisBindings() const { return int32(Axes.size()); }

float UInputComponent::GetAxisValue(FName Axis) const {
  auto It = AxisValues.find(Axis);
  return It == AxisValues.end() ? 0.f : It->second;
}

void UInputComponent::ProcessInput(const IInputSource& Source, const UInputSettings& Settings) {
  // Sample everything first, so a handler that changes bindings does not
  // change what this frame read.
  struct FEdge {
    FName Name;
    EInputEvent Event;
  };
  std::vector<FEdge> Edges;
  std::vector<FName> Seen;
  for (const FAction& A : Actions) {
    if (std::find(Seen.begin(), Seen.end(), A.Name) != Seen.end()) continue;
    Seen.push_back(A.Name);
    bool bDown = false;
    // The action is down while at least one of its keys is. Pressing a second key during a hold
    // makes no edge, and the release comes once they are all at rest.
    for (FName K : Settings.GetKeysForAction(A.Name)) bDown = bDown || Source.GetKeyValue(K) != 0.f;
    bool& Was = ActionDown[A.Name];
    if (bDown != Was) Edges.push_back({A.Name, bDown ? IE_Pressed : IE_Released});
    Was = bDown;
  }
  for (const FAxis& A : Axes) {
    float V = 0.f;
    // Contributions add up without a clamp: keys scaled 1 and -1 held together give 0, two keys
    // scaled 1 give 2.
    for (const FInputAxisKeyMapping* M : Settings.GetKeysForAxis(A.Name)) V += Source.GetKeyValue(M->Key) * M->Scale;
    AxisValues[A.Name] = V;
  }
  // Handlers may add or remove bindings, so the loop runs over a copy. Validity is tested right
  // before each call, which skips an object that an earlier handler destroyed.
  auto ActionsNow = Actions;
  for (const FEdge& E : Edges)
    for (const FAction& A : ActionsNow)
      if (A.Name == E.Name && A.Event == E.Event && (!A.bHasObject || A.Object.IsValid())) A.Fn();
  // Copied after the action handlers have run, so an axis they bind is called this same frame,
  // with 0 if it was never sampled. Axes fire every frame, at rest too.
  auto AxesNow = Axes;
  for (const FAxis& A : AxesNow)
    if (!A.bHasObject || A.Object.IsValid()) A.Fn(GetAxisValue(A.Name));
}

QB_IMPLEMENT_ENUM(EInputEvent, QB_PACKAGE_ENGINE, IE_Pressed, IE_Released)
QB_IMPLEMENT_STRUCT(FInputActionKeyMapping, QB_PACKAGE_ENGINE) {
  // These strings are separate from the ones ParseActionMapping compares; renaming one here does
  // not change what the config accepts.
  S.Property("ActionName", &FInputActionKeyMapping::ActionName);
  S.Property("Key", &FInputActionKeyMapping::Key);
}
QB_IMPLEMENT_STRUCT(FInputAxisKeyMapping, QB_PACKAGE_ENGINE) {
  S.Property("AxisName", &FInputAxisKeyMapping::AxisName);
  S.Property("Key", &FInputAxisKeyMapping::Key);
  S.Property("Scale", &FInputAxisKeyMapping::Scale);
}
QB_IMPLEMENT_CLASS(UInputSettings, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("ActionMappings", &ThisClass::ActionMappings, CPF_None);
  C.Property("AxisMappings", &ThisClass::AxisMappings, CPF_None);
}
QB_IMPLEMENT_CLASS(UInputComponent, QB_PACKAGE_ENGINE, CLASS_None) { C.Function("GetAxisValue").Pure(); }
