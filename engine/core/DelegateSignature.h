/*
 * Turns a named delegate type into a registry record of its parameters. The macros at the end
 * define StaticSignature, which builds the record once, on first call, and keeps it in a static.
 * RegisterSignature deduces the parameter types from the delegate's base class, pairs them with
 * the names given to the macro and passes both to the registry. The TPropTraits specialization
 * lets such a delegate be declared as a property although it carries no value.
 */
#pragma once
// Recording named delegate types (QB_DYNAMIC_MULTICAST_DELEGATE and friends in
// Delegate.h) in the type registry, and their use as reflected properties.
#include <array>
#include <type_traits>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/core/PropertyTraits.h"

// Matches types made by the QB_ delegate macros, not a bare TMulticastDelegate, which has no
// StaticSignature. FClassBuilder::Property tests this to mark the member transient and attach its
// signature.
template <class T>
concept CDelegateSignature = requires {
  { T::StaticSignature() } -> std::same_as<const UDelegateSignature*>;
  T::bDynamicSignature;
};

namespace qb::detail {
// Carries the parameter types as an empty value, so MakeParams can deduce them from an argument.
template <bool Multicast, class... P>
struct TDelegateShape {
  static constexpr bool bMulticast = Multicast;
  static constexpr size_t NumParams = sizeof...(P);
};
// Declared without a body because it is used only inside decltype. A named delegate derives from
// its template, so a pointer to it converts to the base pointer and P is deduced from there.
template <class... P>
TDelegateShape<true, P...> DelegateShapeOf(const TMulticastDelegate<P...>*);
template <class R, class... P>
TDelegateShape<false, P...> DelegateShapeOf(const TDelegate<R(P...)>*);

template <class T>
struct TIsVector : std::false_type {};
template <class T, class A>
struct TIsVector<std::vector<T, A>> : std::true_type {};

// Named as properties name them; objects may also come as plain pointers.
template <class P>
std::string ParamTypeName() {
  using U = std::remove_cvref_t<P>;
  if constexpr (std::is_pointer_v<U>) {
    using O = std::remove_cv_t<std::remove_pointer_t<U>>;
    static_assert(std::is_base_of_v<UObject, O>, "a delegate passes only objects by pointer");
    return "object<" + O::StaticClass()->GetCppName() + ">";
  } else if constexpr (TIsVector<U>::value) {
    // Recurses here instead of asking TPropTraits for the whole vector, so elements that are plain
    // object pointers are named by the branch above.
    return "array<" + ParamTypeName<typename U::value_type>() + ">";
  } else {
    return TPropTraits<U>::TypeName();
  }
}

template <class P>
UDelegateSignature::FParam MakeParam(const char* Name) {
  using NoRef = std::remove_reference_t<P>;
  UDelegateSignature::FParam Out;
  Out.Name = Name;
  // Stores the function, not its result, so registering a signature does not itself call
  // StaticClass on the parameter's class.
  Out.TypeName = &ParamTypeName<P>;
  Out.bReference = std::is_reference_v<P>;
  // For a pointer, const describes the object pointed to: const UObject* gives true, UObject*
  // const gives false. Otherwise it describes the value behind any reference, so const int32& sets
  // both bConst and bReference.
  if constexpr (std::is_pointer_v<std::remove_cv_t<NoRef>>)
    Out.bConst = std::is_const_v<std::remove_pointer_t<std::remove_cv_t<NoRef>>>;
  else
    Out.bConst = std::is_const_v<NoRef>;
  return Out;
}

template <bool M, class... P, size_t N>
std::vector<UDelegateSignature::FParam> MakeParams(TDelegateShape<M, P...>, const std::array<const char*, N>& Names) {
  std::vector<UDelegateSignature::FParam> Out;
  // The comma fold runs left to right, so i pairs the first name with the first type, and so on.
  // With no parameters the fold is empty and i goes unused.
  [[maybe_unused]] size_t i = 0;
  (Out.push_back(MakeParam<P>(Names[i++])), ...);
  return Out;
}

// Outer is the declaring class, or null at file scope (then Package is used).
template <class D, class... N>
const UDelegateSignature* RegisterSignature(const char* CppName, const char* Package, const UClass* Outer,
                                            N... Names) {
  using Shape = decltype(DelegateShapeOf(static_cast<const D*>(nullptr)));
  static_assert(sizeof...(N) == Shape::NumParams, "name every parameter of the delegate, in order");
  // std::array also allows length zero, which a delegate without parameters needs.
  const std::array<const char*, sizeof...(N)> Arr{Names...};
  return FTypeRegistry::Get().NewDelegate(CppName, Package ? Package : "", Outer, D::bDynamicSignature,
                                          Shape::bMulticast, MakeParams(Shape{}, Arr));
}

// Used for file-scope delegates. Those declared inside a class go through FAutoRegister, because
// their signature needs the outer class from StaticClass first.
struct FAutoRegisterSignature {
  explicit FAutoRegisterSignature(void (*Fn)()) { FTypeRegistry::Get().QueueSignatureRegistration(Fn); }
};
}  // namespace qb::detail

// A delegate holds bindings, not data: it has no value to load, save or send.
template <CDelegateSignature D>
struct TPropTraits<D> {
  static std::string TypeName() {
    const UDelegateSignature* S = D::StaticSignature();
    return "delegate<" + (S ? S->GetCppName() : std::string("?")) + ">";
  }
  // Null is a placeholder that FromJson does not accept back.
  static nlohmann::json ToJson(const D&) { return nullptr; }
  static bool FromJson(D&, const nlohmann::json&, const FValueReadContext& Ctx) {
    Ctx.Fail("a delegate is bound by code, not set from data");
    return false;
  }
  // The text is ignored; the call goes to FromJson for the same error and false result.
  static bool FromText(D& V, std::string_view, const FValueReadContext& Ctx) { return FromJson(V, nullptr, Ctx); }
  static void Write(const D&, FArchive&) {}
  // Consumes nothing, matching Write, so values after it in the archive stay aligned.
  static bool Read(D&, FArchive&) { return true; }
  // Two delegates compare equal even when their bindings differ.
  static bool Identical(const D&, const D&) { return true; }
};

// A delegate type declared at file scope; built with its package, before the
// classes: QB_IMPLEMENT_DELEGATE(FOnTimerEnd, QB_PACKAGE_GAME, "IsTimerStop")
#define QB_IMPLEMENT_DELEGATE(Name, Package, ...)                                                      \
  const UDelegateSignature* Name::StaticSignature() {                                                  \
    static const UDelegateSignature* Sig =                                                             \
        qb::detail::RegisterSignature<Name>(#Name, Package, nullptr __VA_OPT__(, ) __VA_ARGS__);       \
    return Sig;                                                                                        \
  }                                                                                                    \
  static qb::detail::FAutoRegisterSignature QbAutoRegister_##Name([] { Name::StaticSignature(); });

// A delegate type declared inside a class; built with that class, in its package:
// QB_IMPLEMENT_CLASS_DELEGATE(AIslandPlayerState, FInventorySizeChanged, "Size")
#define QB_IMPLEMENT_CLASS_DELEGATE(OuterT, Name, ...)                                                  \
  const UDelegateSignature* OuterT::Name::StaticSignature() {                                           \
    static const UDelegateSignature* Sig = qb::detail::RegisterSignature<OuterT::Name>(                 \
        #Name, nullptr, OuterT::StaticClass() __VA_OPT__(, ) __VA_ARGS__);                              \
    return Sig;                                                                                         \
  }                                                                                                     \
  static qb::detail::FAutoRegister QbAutoRegister_##OuterT##_##Name([] { OuterT::Name::StaticSignature(); });
