#pragma once
// Declaring reflected types. A class declares QB_CLASS under public: in its
// body and describes itself next to its definition:
//
//   QB_IMPLEMENT_CLASS(ACustomGameState, QB_PACKAGE_GAME, CLASS_None) {
//     C.Property("OnTimerEnd", &ThisClass::OnTimerEnd, CPF_BlueprintAssignable);
//     C.Replicated("syncTImer", &ThisClass::syncTImer, ERepCondition::None, "OnRep_Timer", &ThisClass::OnRep_Timer);
//     C.Function("GetTimer", EFunctionKind::Native).Pure().Callable();
//   }
//
// Remote calls are a pair: the public call routes (QB_REMOTE), the body is
// Name_Implementation, registered with C.Server/Client/Multicast.
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/core/DelegateSignature.h"
#include "engine/core/Log.h"
#include "engine/core/PropertyTraits.h"

// Fluent access to a function record while describing a class.
template <class Self>
class TFunctionRefBase {
 public:
  explicit TFunctionRefBase(FFunctionInfo* F) : F(F) {}
  Self& Pure() { F->bPure = true; F->bCallable = true; return Me(); }
  Self& Callable() { F->bCallable = true; return Me(); }
  Self& Unreliable() { F->bReliable = false; return Me(); }

 protected:
  Self& Me() { return static_cast<Self&>(*this); }
  FFunctionInfo* F;
};

class FFunctionRef : public TFunctionRefBase<FFunctionRef> {
 public:
  using TFunctionRefBase::TFunctionRefBase;
};

class FClassBuilderBase {
 public:
  explicit FClassBuilderBase(UClass* C) : Class(C) {}
  UClass* GetClass() const { return Class; }
  FFunctionRef Function(std::string Name, EFunctionKind Kind = EFunctionKind::Native);
  void Interface(const UClass* I) { Class->Interfaces.push_back(I); }

 protected:
  FFunctionInfo* AddFunction(std::string Name, EFunctionKind Kind);
  UClass* Class;
};

namespace qb::detail {
template <class Tuple, size_t... I>
bool ReadArgs(Tuple& T, FArchive& Ar, std::index_sequence<I...>) {
  (TPropTraits<std::tuple_element_t<I, Tuple>>::Read(std::get<I>(T), Ar), ...);
  return !Ar.IsError() && Ar.Remaining() == 0;
}
template <class... P>
bool ReadArgs(std::tuple<P...>& T, FArchive& Ar) {
  return ReadArgs(T, Ar, std::index_sequence_for<P...>{});
}
// Problems go to Errors as "argument N: ...".
template <class Tuple, size_t... I>
bool ReadTextArgs(Tuple& T, const std::vector<std::string>& Args, std::vector<std::string>& Errors,
                  std::index_sequence<I...>) {
  if (Args.size() > sizeof...(I)) {
    Errors.push_back("takes " + std::to_string(sizeof...(I)) + " arguments, got " + std::to_string(Args.size()));
    return false;
  }
  bool ok = true;
  ((ok = ok && (I >= Args.size() ||
                TPropTraits<std::tuple_element_t<I, Tuple>>::FromText(
                    std::get<I>(T), Args[I], FValueReadContext{"argument " + std::to_string(I + 1), &Errors}))),
   ...);
  return ok;
}
}  // namespace qb::detail

// A server call's record, where its rule at the door is stated:
//   C.Server("ServerSetCachedPlayerIndex", &ThisClass::ServerSetCachedPlayerIndex_Implementation).ServerOnly();
//   C.Server("ServerUpdateScore", &ThisClass::ServerUpdateScore_Implementation)
//       .Validate(&ThisClass::CanTakeScore, "a finite score, while the game state takes scores");
// Without either, the owning connection may call it.
template <class T, class... P>
class TServerCallRef : public TFunctionRefBase<TServerCallRef<T, P...>> {
 public:
  TServerCallRef(FFunctionInfo* F, void (T::*Impl)(P...)) : TFunctionRefBase<TServerCallRef>(F), Impl(Impl) {}

  // Only server code may call it: a client's call is refused.
  TServerCallRef& ServerOnly() { return ServerOnlyUnless(nullptr, {}); }
  // Server code only, unless Allows(target) holds on the host when the call
  // arrives; then the owner may call it too. When says that condition in words.
  TServerCallRef& ServerOnlyUnless(std::function<bool(const UObject* Target)> Allows, std::string When) {
    this->F->CallRule = ECallRule::ServerOnly;
    this->F->OwnerMayCallWhen = std::move(Allows);
    this->F->RuleNote = std::move(When);
    this->F->InvokeIfValid = nullptr;
    return *this;
  }
  // The owner may call it when Check(target, values...) accepts the decoded
  // values; it may read the target's state on the server. Rule says what it checks.
  template <class V>
    requires std::is_invocable_r_v<bool, V, const T&, const std::decay_t<P>&...>
  TServerCallRef& Validate(V Check, std::string Rule) {
    this->F->CallRule = ECallRule::Validated;
    this->F->RuleNote = std::move(Rule);
    this->F->OwnerMayCallWhen = nullptr;
    this->F->InvokeIfValid = [Check, Impl = Impl](UObject* O, FArchive& Ar) {
      std::tuple<std::decay_t<P>...> Tup{};
      if (!qb::detail::ReadArgs(Tup, Ar)) return ECheckedInvoke::Malformed;
      auto* Target = static_cast<T*>(O);
      auto Accepts = [&](const auto&... a) { return bool(std::invoke(Check, std::as_const(*Target), a...)); };
      if (!std::apply(Accepts, Tup)) return ECheckedInvoke::Refused;
      std::apply([&](auto&... a) { (Target->*Impl)(a...); }, Tup);
      return ECheckedInvoke::Ran;
    };
    return *this;
  }

 private:
  void (T::*Impl)(P...);
};

template <class T>
class FClassBuilder : public FClassBuilderBase {
 public:
  using FClassBuilderBase::FClassBuilderBase;

  // A delegate member points at its signature and is never saved (it holds
  // bindings, not data): C.Property("OnTimerEnd", &ThisClass::OnTimerEnd, CPF_BlueprintAssignable).
  template <class M>
  void Property(std::string Name, M T::*Member, uint32 Flags = CPF_Edit) {
    if constexpr (CDelegateSignature<M>) Flags |= CPF_Transient;
    auto P = MakePropertyInfo<T, M>(std::move(Name), Member, Flags);
    if constexpr (CDelegateSignature<M>) P->Signature = &M::StaticSignature;
    Class->AddProperty(std::move(P));
  }

  // A replicated property; Notify runs on clients when a new value arrives.
  template <class M>
  void Replicated(std::string Name, M T::*Member, ERepCondition Cond = ERepCondition::None,
                  std::string NotifyName = {}, void (T::*Notify)() = nullptr, uint32 Flags = CPF_None) {
    auto P = MakePropertyInfo<T, M>(Name, Member, Flags);
    Class->AddProperty(P);
    auto R = std::make_shared<FRepPropertyInfo>();
    R->Property = P;
    R->Condition = Cond;
    R->NotifyName = std::move(NotifyName);
    R->Owner = Class;
    if (Notify) R->Notify = [Notify](UObject* O) { (static_cast<T*>(O)->*Notify)(); };
    Class->Replicated.push_back(R);
  }

  template <class... P>
  TServerCallRef<T, P...> Server(std::string Name, void (T::*Impl)(P...)) {
    return TServerCallRef<T, P...>(Remote(std::move(Name), EFunctionKind::Server, Impl), Impl);
  }
  template <class... P>
  FFunctionRef Client(std::string Name, void (T::*Impl)(P...)) {
    return FFunctionRef(Remote(std::move(Name), EFunctionKind::Client, Impl));
  }
  template <class... P>
  FFunctionRef Multicast(std::string Name, void (T::*Impl)(P...)) {
    return FFunctionRef(Remote(std::move(Name), EFunctionKind::Multicast, Impl));
  }

  // A console command with text arguments (missing ones keep their default).
  template <class... P>
  FFunctionRef Console(std::string Name, void (T::*Fn)(P...)) {
    FFunctionInfo* F = AddFunction(std::move(Name), EFunctionKind::Console);
    F->InvokeFromText = [Fn, FnName = F->Name](UObject* O, const std::vector<std::string>& Args) {
      std::tuple<std::decay_t<P>...> Tup{};
      std::vector<std::string> Errors;
      if (!qb::detail::ReadTextArgs(Tup, Args, Errors, std::index_sequence_for<P...>{})) {
        for (const auto& E : Errors) QB_LOG(Console, Warning, "{}: {}", FnName, E);
        return false;
      }
      std::apply([&](auto&... a) { (static_cast<T*>(O)->*Fn)(a...); }, Tup);
      return true;
    };
    return FFunctionRef(F);
  }

 private:
  template <class... P>
  FFunctionInfo* Remote(std::string Name, EFunctionKind Kind, void (T::*Impl)(P...)) {
    FFunctionInfo* F = AddFunction(std::move(Name), Kind);
    F->InvokeFromArchive = [Impl](UObject* O, FArchive& Ar) {
      std::tuple<std::decay_t<P>...> Tup{};
      if (!qb::detail::ReadArgs(Tup, Ar)) return false;
      std::apply([&](auto&... a) { (static_cast<T*>(O)->*Impl)(a...); }, Tup);
      return true;
    };
    return F;
  }
};

template <class S>
class FStructBuilder {
 public:
  explicit FStructBuilder(UScriptStruct* St) : Struct(St) {}
  template <class M>
  void Property(std::string Name, M S::*Member, uint32 Flags = CPF_Edit) {
    Struct->AddProperty(MakePropertyInfo<S, M>(std::move(Name), Member, Flags));
  }
  // Fields inherited from the super struct are described by the super.
  template <class Base, class M>
  void Property(std::string Name, M Base::*Member, uint32 Flags = CPF_Edit) requires(!std::is_same_v<Base, S>) {
    Struct->AddProperty(MakePropertyInfo<S, M>(std::move(Name), static_cast<M S::*>(Member), Flags));
  }

 private:
  UScriptStruct* Struct;
};

namespace qb::detail {
std::string StripPrefix(const std::string& CppName);

template <class T>
UClass* RegisterClass(const char* CppName, const char* Name, const char* Package, uint32 Flags, UClass** Home) {
  UClass* Super = nullptr;
  if constexpr (!std::is_same_v<T, UObject>) Super = T::Super::StaticClass();
  UClass* C = FTypeRegistry::Get().NewClass(CppName, Name ? Name : StripPrefix(CppName), Package, Super, Flags, Home);
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    if (!(Flags & (CLASS_Abstract | CLASS_Interface))) C->Factory = []() -> UObject* { return new T(); };
  }
  FClassBuilder<T> B(C);
  T::QbDescribe(B);
  return C;
}

template <class S>
UScriptStruct* RegisterStruct(const char* CppName, const char* Package, UScriptStruct** Home) {
  UScriptStruct* Super = nullptr;
  if constexpr (requires { typename S::Super; }) Super = S::Super::StaticStruct();
  UScriptStruct* St = FTypeRegistry::Get().NewStruct(CppName, StripPrefix(CppName), Package, Super, Home);
  St->Size = sizeof(S);
  St->New = []() -> void* { return new S(); };
  St->Delete = [](void* p) { delete static_cast<S*>(p); };
  St->CopyValue = [](void* d, const void* s) { *static_cast<S*>(d) = *static_cast<const S*>(s); };
  FStructBuilder<S> B(St);
  S::QbDescribe(B);
  return St;
}

struct FAutoRegister {
  explicit FAutoRegister(void (*Fn)()) { FTypeRegistry::Get().QueueRegistration(Fn); }
};

// Enum names from the macro's argument list: "A, B = 3, C" style is not
// supported; values come from the enum itself.
std::vector<std::string> SplitEnumNames(const char* List);
}  // namespace qb::detail

// Declarations only: the class states its own access around it, under public:.
#define QB_CLASS(ThisT, SuperT)                    \
  using Super = SuperT;                            \
  using ThisClass = ThisT;                         \
  static UClass* StaticClass();                    \
  static void QbDescribe(FClassBuilder<ThisT>& C);

#define QB_IMPLEMENT_CLASS_NAMED(ThisT, Name, Package, Flags)                                                    \
  UClass* ThisT::StaticClass() {                                                                                \
    static UClass* Cls = qb::detail::RegisterClass<ThisT>(#ThisT, Name, Package, Flags, &Cls);                  \
    return Cls;                                                                                                 \
  }                                                                                                             \
  static qb::detail::FAutoRegister QbAutoRegister_##ThisT([] { ThisT::StaticClass(); });                      \
  void ThisT::QbDescribe([[maybe_unused]] FClassBuilder<ThisT>& C)

#define QB_IMPLEMENT_CLASS(ThisT, Package, Flags) QB_IMPLEMENT_CLASS_NAMED(ThisT, nullptr, Package, Flags)

#define QB_STRUCT(ThisT)                             \
  static UScriptStruct* StaticStruct();              \
  static void QbDescribe(FStructBuilder<ThisT>& S);

#define QB_IMPLEMENT_STRUCT(ThisT, Package)                                                              \
  UScriptStruct* ThisT::StaticStruct() {                                                                \
    static UScriptStruct* St = qb::detail::RegisterStruct<ThisT>(#ThisT, Package, &St);                 \
    return St;                                                                                          \
  }                                                                                                     \
  static qb::detail::FAutoRegister QbAutoRegister_##ThisT([] { ThisT::StaticStruct(); });             \
  void ThisT::QbDescribe([[maybe_unused]] FStructBuilder<ThisT>& S)

#define QB_DECLARE_ENUM(E) \
  template <>              \
  struct TQbEnum<E> {      \
    static UEnum* Get();   \
  };

// QB_IMPLEMENT_ENUM(EGameModeQuarbelt, QB_PACKAGE_GAME, NORMAL, ARCADE, MAX)
#define QB_IMPLEMENT_ENUM(E, Package, ...)                                                         \
  UEnum* TQbEnum<E>::Get() {                                                                      \
    static UEnum* En = [] {                                                                       \
      using enum E;                                                                               \
      const E Values[] = {__VA_ARGS__};                                                           \
      auto Names = qb::detail::SplitEnumNames(#__VA_ARGS__);                                      \
      std::vector<UEnum::FEntry> Entries;                                                         \
      for (size_t i = 0; i < Names.size(); ++i) Entries.push_back({Names[i], int64(Values[i])});  \
      return FTypeRegistry::Get().NewEnum(#E, Package, std::move(Entries), sizeof(E), &En);       \
    }();                                                                                          \
    return En;                                                                                    \
  }                                                                                               \
  static qb::detail::FAutoRegister QbAutoRegister_##E([] { TQbEnum<E>::Get(); });

// Routes a remote call: runs it here or sends it, as the object decides.
template <class T, class... P, class... A>
void CallRemote(T* Self, const FFunctionInfo* F, void (T::*Impl)(P...), A&&... Args) {
  if (!F) return;
  ERemoteDispatch D = Self->DispatchRemoteCall(*F, [&](FArchive& Ar) {
    (TPropTraits<std::decay_t<P>>::Write(static_cast<const std::decay_t<P>&>(Args), Ar), ...);
  });
  if (D == ERemoteDispatch::RunLocally) (Self->*Impl)(std::forward<A>(Args)...);
}

// A call whose record was never registered is dropped with an error, not run.
#define QB_REMOTE(Name, ...)                                                                         \
  do {                                                                                               \
    static const FFunctionInfo* QbFn = ThisClass::StaticClass()->FindFunction(#Name);                \
    if (!QbFn)                                                                                       \
      QB_LOG(Object, Error, "{} has no registered remote call {}", ThisClass::StaticClass()->GetCppName(), \
             #Name);                                                                                 \
    CallRemote(this, QbFn, &ThisClass::Name##_Implementation __VA_OPT__(, ) __VA_ARGS__);            \
  } while (0)
