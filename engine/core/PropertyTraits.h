/*
 * Picks a set of static conversion functions from a member's C++ type at compile time;
 * MakePropertyInfo at the end wraps them in lambdas, so that callers need just a void pointer to
 * the owner. Containers call the traits of their elements, and reflected structs go through their
 * own StaticStruct record, so nested types work to any depth. JSON and text reads report through
 * the FValueReadContext, byte reads through the error state of the archive. The bytes carry no
 * names or type tags, so each Write and Read pair must agree on order and width. TObjectReferences
 * walks the same shapes for the reachability pass.
 */
#pragma once
// How each property type reads and writes JSON, text (ini, console) and bytes.
// Content, config, save games, replication and remote calls all go through
// these, so a type behaves the same on every road. A read that fails (wrong
// type, out of range, bad bytes) reports it and leaves the value as it was.
#include <charconv>
#include <cstdio>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Archive.h"
#include "engine/core/DateTime.h"
#include "engine/core/InputLimits.h"
#include "engine/core/Math.h"
#include "engine/core/Name.h"
#include "engine/core/Reflection.h"
#include "engine/core/SoftObjectPtr.h"
#include "engine/core/StringUtil.h"
#include "engine/core/Text.h"

template <class E>
struct TQbEnum;  // specialised by QB_DECLARE_ENUM

// Declared but not defined, so a property of a type without a specialisation fails to compile. The
// second parameter is there for the enable_if conditions of the number types.
template <class T, class = void>
struct TPropTraits;

template <class T>
concept CReflectedStruct = requires { T::StaticStruct(); };
// TQbEnum has no general definition, so an enum that was not declared through it fails this test
// and gets no traits.
template <class T>
concept CReflectedEnum = std::is_enum_v<T> && requires { TQbEnum<T>::Get(); };

namespace qb::detail {
// The object-reference road for bytes: the archive's codec (net ids) or a path.
void WriteObjectRef(FArchive& Ar, const UObject* Obj);
UObject* ReadObjectRef(FArchive& Ar);
nlohmann::json ObjectRefToJson(const UObject* Obj);
// Callers cast Out to the expected type without a check of their own, so success has to mean null
// or an object of class Expected.
bool ObjectRefFromJson(UObject*& Out, UClass* Expected, const nlohmann::json& J, const FValueReadContext& Ctx);
// While one lives on this thread, object references read from JSON are first
// offered to Resolve (a map names its own placed actors); null passes them on.
class FScopedObjectRefResolver {
 public:
  using FResolve = std::function<UObject*(UClass* Expected, const std::string& Path)>;
  explicit FScopedObjectRefResolver(FResolve Resolve);
  ~FScopedObjectRefResolver();
  FScopedObjectRefResolver(const FScopedObjectRefResolver&) = delete;
  FScopedObjectRefResolver& operator=(const FScopedObjectRefResolver&) = delete;
  static UObject* TryResolve(UClass* Expected, const std::string& Path);

 private:
  FResolve Resolve;
  FScopedObjectRefResolver* Previous;
};
bool ClassRefFromText(UClass*& Out, UClass* Base, std::string_view Text, const FValueReadContext& Ctx);
bool ParseBool(std::string_view Text, bool& Out);
// Text that is not a plain scalar is read as JSON (structs, arrays in ini),
// within the config limits; Why, when given, says what is wrong with it.
bool TextToJson(std::string_view Text, nlohmann::json& Out, std::string* Why = nullptr);
}  // namespace qb::detail

// Default text form: parse as JSON and hand to FromJson.
template <class T, class Traits>
struct TTextViaJson {
  // Traits is the very struct that derives from this one, so the text road ends in its FromJson.
  // The text [1, 2] for an array of int32 becomes a JSON array first and is then read element by
  // element. Text that does not parse never reaches V.
  static bool FromText(T& V, std::string_view Text, const FValueReadContext& Ctx) {
    nlohmann::json J;
    std::string Why;
    if (!qb::detail::TextToJson(Text, J, &Why)) {
      Ctx.Fail("cannot read '" + qb::Excerpt(Text) + "' as " + Traits::TypeName() + ": " + Why);
      return false;
    }
    return Traits::FromJson(V, J, Ctx);
  }
};

template <>
struct TPropTraits<bool> {
  static std::string TypeName() { return "bool"; }
  static nlohmann::json ToJson(const bool& V) { return V; }
  static bool FromJson(bool& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    // Strict on purpose of type: the JSON numbers 0 and 1 are refused here, while the spellings
    // allowed in text are up to ParseBool.
    if (!J.is_boolean()) {
      Ctx.Fail("expected true or false, got " + qb::Excerpt(J));
      return false;
    }
    V = J.get<bool>();
    return true;
  }
  static bool FromText(bool& V, std::string_view T, const FValueReadContext& Ctx) {
    // V is handed over directly, with no temporary between, so leaving it untouched on bad text
    // rests on ParseBool.
    if (qb::detail::ParseBool(T, V)) return true;
    Ctx.Fail("expected True or False, got '" + qb::Excerpt(T) + "'");
    return false;
  }
  static void Write(const bool& V, FArchive& Ar) { Ar.WritePod<uint8>(V ? 1 : 0); }
  static bool Read(bool& V, FArchive& Ar) {
    uint8 b = Ar.ReadPod<uint8>();
    // A byte of 2 or more is not folded into true; it marks the archive as failed and V keeps its
    // value.
    if (b > 1) Ar.SetError();
    if (Ar.IsError()) return false;
    V = b == 1;
    return true;
  }
  static bool Identical(const bool& a, const bool& b) { return a == b; }
};

template <class T>
struct TPropTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::string TypeName() { return std::is_signed_v<T> ? "int" + std::to_string(sizeof(T) * 8) : "uint" + std::to_string(sizeof(T) * 8); }
  static nlohmann::json ToJson(const T& V) { return V; }
  static bool FromJson(T& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    // True for signed and unsigned JSON integers alike. A value written as 3.0 is a floating-point
    // number to the JSON library and is refused, although it is whole.
    if (J.is_number_integer()) {
      if constexpr (std::is_signed_v<T>) {
        // Unsigned JSON numbers above the int64 range would wrap to negatives.
        bool TooBig = J.is_number_unsigned() && J.get<uint64>() > uint64(std::numeric_limits<int64>::max());
        int64 x = TooBig ? 0 : J.get<int64>();
        // For int8 the value 127 passes and 128 is refused. The comparison is done in 64 bits,
        // before the cast below could cut the number down.
        if (TooBig || x < int64(std::numeric_limits<T>::min()) || x > int64(std::numeric_limits<T>::max())) {
          Ctx.Fail("value " + qb::Excerpt(J) + " is out of range for " + TypeName());
          return false;
        }
        V = T(x);
      } else {
        // A JSON integer may be stored as signed even when it is not negative, for instance when
        // built from an int in code, so both forms are let in. The sign has to be tested before
        // the conversion: -1 read as uint64 becomes the largest uint64, which would pass the range
        // test when T is uint64.
        if (J.is_number_unsigned() || J.get<int64>() >= 0) {
          uint64 x = J.get<uint64>();
          if (x > uint64(std::numeric_limits<T>::max())) {
            Ctx.Fail("value " + qb::Excerpt(J) + " is out of range for " + TypeName());
            return false;
          }
          V = T(x);
        } else {
          Ctx.Fail("value " + qb::Excerpt(J) + " is out of range for " + TypeName());
          return false;
        }
      }
      return true;
    }
    Ctx.Fail("expected a whole number, got " + qb::Excerpt(J));
    return false;
  }
  static bool FromText(T& V, std::string_view Text, const FValueReadContext& Ctx) {
    nlohmann::json J;
    // The kind is tested here as well as in FromJson so that the message quotes the text as it was
    // given. Range errors still come from FromJson.
    if (!qb::detail::TextToJson(Text, J) || !J.is_number_integer()) {
      Ctx.Fail("expected a whole number, got '" + qb::Excerpt(Text) + "'");
      return false;
    }
    return FromJson(V, J, Ctx);
  }
  static void Write(const T& V, FArchive& Ar) {
    // The variable-length form does not depend on the size of T, so the bytes of a small number
    // are the same for an int16 and an int64 property.
    if constexpr (std::is_signed_v<T>) Ar.WriteVarI(V); else Ar.WriteVarU(V);
  }
  static bool Read(T& V, FArchive& Ar) {
    if constexpr (std::is_signed_v<T>) {
      int64 x = Ar.ReadVarI();
      // The archive hands back 64 bits whatever T is, so the range must be tested before the cast.
      // For an int8, 200 sets the error and V keeps its value.
      if (x < int64(std::numeric_limits<T>::min()) || x > int64(std::numeric_limits<T>::max())) Ar.SetError();
      if (!Ar.IsError()) V = T(x);
    } else {
      uint64 x = Ar.ReadVarU();
      // The same test without a lower bound: 300 read into a uint8 sets the error instead of
      // turning into 44.
      if (x > uint64(std::numeric_limits<T>::max())) Ar.SetError();
      if (!Ar.IsError()) V = T(x);
    }
    return !Ar.IsError();
  }
  static bool Identical(const T& a, const T& b) { return a == b; }
};

template <class T>
struct TPropTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static std::string TypeName() { return sizeof(T) == 4 ? "float" : "double"; }
  // JSON has no NaN or infinity, and the library would print them as null, which FromJson refuses.
  // Writing 0.0 keeps the output readable at the price of losing the value.
  static nlohmann::json ToJson(const T& V) { return std::isfinite(V) ? nlohmann::json(V) : nlohmann::json(0.0); }
  static bool FromJson(T& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    if (!J.is_number()) {
      Ctx.Fail("expected a number, got " + qb::Excerpt(J));
      return false;
    }
    double d = J.get<double>();
    // Tested as a double, before the narrowing: 1e300 is a finite double but lies outside the
    // range of float, and casting it would give no usable number.
    if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<T>::max())) {
      Ctx.Fail("expected a finite number, got " + qb::Excerpt(J));
      return false;
    }
    V = T(d);
    return true;
  }
  static bool FromText(T& V, std::string_view Text, const FValueReadContext& Ctx) {
    nlohmann::json J;
    if (!qb::detail::TextToJson(Text, J) || !J.is_number()) {
      Ctx.Fail("expected a number, got '" + qb::Excerpt(Text) + "'");
      return false;
    }
    return FromJson(V, J, Ctx);
  }
  static void Write(const T& V, FArchive& Ar) { Ar.WritePod<T>(V); }
  static bool Read(T& V, FArchive& Ar) {
    T x = Ar.ReadPod<T>();
    // The finite test of FromJson has no counterpart here, so NaN and infinity go through bytes as
    // they are.
    if (!Ar.IsError()) V = x;
    return !Ar.IsError();
  }
  // NaN does not equal itself, so without the second half a property holding NaN would count as
  // changed at every comparison, even against its own copy.
  static bool Identical(const T& a, const T& b) { return a == b || (std::isnan(a) && std::isnan(b)); }
};

template <>
struct TPropTraits<std::string> {
  static std::string TypeName() { return "string"; }
  static nlohmann::json ToJson(const std::string& V) { return V; }
  static bool FromJson(std::string& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    if (!J.is_string()) {
      Ctx.Fail("expected a string, got " + qb::Excerpt(J));
      return false;
    }
    V = J.get<std::string>();
    return true;
  }
  // Takes the text as it stands, with no JSON parsing, so brackets and backslashes stay ordinary
  // characters. One outer pair of quotes is removed and nothing inside it is unescaped. The size
  // test keeps a lone quote, which is both the front and the back, from being stripped.
  static bool FromText(std::string& V, std::string_view T, const FValueReadContext&) {
    // Quoted in ini when it holds spaces at its ends.
    if (T.size() >= 2 && T.front() == '"' && T.back() == '"') T = T.substr(1, T.size() - 2);
    V = std::string(T);
    return true;
  }
  static void Write(const std::string& V, FArchive& Ar) { Ar.WriteString(V); }
  static bool Read(std::string& V, FArchive& Ar) {
    std::string x = Ar.ReadString();
    // Read into a temporary first, so a string cut short by the end of the data does not replace
    // the old value.
    if (!Ar.IsError()) V = std::move(x);
    return !Ar.IsError();
  }
  static bool Identical(const std::string& a, const std::string& b) { return a == b; }
};

template <>
struct TPropTraits<FName> {
  static std::string TypeName() { return "name"; }
  static nlohmann::json ToJson(const FName& V) { return V.IsNone() ? std::string("None") : V.ToString(); }
  static bool FromJson(FName& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    // Null is accepted as no name, in addition to strings. The string and text properties have no
    // such case and report null as an error.
    if (J.is_null()) {
      V = FName();
      return true;
    }
    if (!J.is_string()) {
      Ctx.Fail("expected a name, got " + qb::Excerpt(J));
      return false;
    }
    V = FName(J.get<std::string>());
    return true;
  }
  static bool FromText(FName& V, std::string_view T, const FValueReadContext&) {
    V = FName(T);
    return true;
  }
  // In bytes an unset name is an empty string, whereas JSON spells it out as None.
  static void Write(const FName& V, FArchive& Ar) { Ar.WriteString(V.IsNone() ? std::string() : V.ToString()); }
  static bool Read(FName& V, FArchive& Ar) {
    std::string x = Ar.ReadString();
    if (!Ar.IsError()) V = FName(x);
    return !Ar.IsError();
  }
  static bool Identical(const FName& a, const FName& b) { return a == b; }
};

template <>
struct TPropTraits<FText> {
  static std::string TypeName() { return "text"; }
  // Just the string of a text travels, in JSON as in bytes, and each read builds a new FText from
  // it.
  static nlohmann::json ToJson(const FText& V) { return V.ToString(); }
  static bool FromJson(FText& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    if (!J.is_string()) {
      Ctx.Fail("expected a text, got " + qb::Excerpt(J));
      return false;
    }
    V = FText::FromString(J.get<std::string>());
    return true;
  }
  static bool FromText(FText& V, std::string_view T, const FValueReadContext&) {
    V = FText::FromString(std::string(T));
    return true;
  }
  static void Write(const FText& V, FArchive& Ar) { Ar.WriteString(V.ToString()); }
  static bool Read(FText& V, FArchive& Ar) {
    std::string x = Ar.ReadString();
    if (!Ar.IsError()) V = FText::FromString(std::move(x));
    return !Ar.IsError();
  }
  static bool Identical(const FText& a, const FText& b) { return a == b; }
};

template <CReflectedEnum E>
struct TPropTraits<E> {
  using U = std::underlying_type_t<E>;
  static UEnum* Enum() { return TQbEnum<E>::Get(); }
  static std::string TypeName() { return Enum()->GetCppName(); }
  // JSON holds the name, so renumbering the enum does not change what saved content means, but
  // renaming a value does. The bytes are the other way round: they hold the number.
  static nlohmann::json ToJson(const E& V) { return Enum()->NameByValue(int64(V)); }
  static bool FromJson(E& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    if (J.is_string()) {
      // A string that names no value falls through to the failure below; it is not tried as a
      // number.
      if (auto x = Enum()->ValueByName(J.get<std::string>())) {
        V = E(*x);
        return true;
      }
    } else if (J.is_number_integer() && Enum()->IsValidValue(J.get<int64>())) {
      V = E(J.get<int64>());
      return true;
    }
    // A string is shown by its own characters rather than as JSON, since the message puts quotes
    // around it already.
    const std::string Shown = J.is_string() ? qb::Excerpt(J.get_ref<const std::string&>()) : qb::Excerpt(J);
    Ctx.Fail("'" + Shown + "' is not a value of " + TypeName());
    return false;
  }
  // The text is wrapped as a JSON string, so it takes the name branch of FromJson and the number
  // branch is out of reach from ini or console text.
  static bool FromText(E& V, std::string_view T, const FValueReadContext& Ctx) {
    return FromJson(V, nlohmann::json(std::string(T)), Ctx);
  }
  static void Write(const E& V, FArchive& Ar) { Ar.WriteVarI(int64(V)); }
  static bool Read(E& V, FArchive& Ar) {
    int64 x = Ar.ReadVarI();
    // The number must be a declared value of the enum, so bad bytes cannot cast to a value that
    // the switches in other code do not expect.
    if (!Ar.IsError() && !Enum()->IsValidValue(x)) Ar.SetError();
    if (!Ar.IsError()) V = E(x);
    return !Ar.IsError();
  }
  static bool Identical(const E& a, const E& b) { return a == b; }
};

// A struct passes its own address to its record, which matches what MakePropertyInfo expects for
// an owner that is not a UObject. The text form comes from the base, so in ini a struct is written
// as JSON.
template <CReflectedStruct S>
struct TPropTraits<S> : TTextViaJson<S, TPropTraits<S>> {
  static std::string TypeName() { return S::StaticStruct()->GetCppName(); }
  static nlohmann::json ToJson(const S& V) { return S::StaticStruct()->ToJson(&V); }
  static bool FromJson(S& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    return S::StaticStruct()->FromJson(&V, J, Ctx);
  }
  static void Write(const S& V, FArchive& Ar) { S::StaticStruct()->Write(&V, Ar); }
  static bool Read(S& V, FArchive& Ar) { return S::StaticStruct()->Read(&V, Ar); }
  static bool Identical(const S& a, const S& b) { return S::StaticStruct()->Identical(&a, &b); }
};

template <class T>
struct TPropTraits<std::vector<T>> : TTextViaJson<std::vector<T>, TPropTraits<std::vector<T>>> {
  using Inner = TPropTraits<T>;
  static std::string TypeName() { return "array<" + Inner::TypeName() + ">"; }
  static nlohmann::json ToJson(const std::vector<T>& V) {
    nlohmann::json A = nlohmann::json::array();
    for (const T& e : V) A.push_back(Inner::ToJson(e));
    return A;
  }
  // Elements that fail are reported and left out, and the others still replace V although the
  // result is false. For an array of int32, [1, "x", 3] gives 1 and 3, with the error placed at
  // [1]. A caller that needs all or nothing has to look at the result, and the indices of V may no
  // longer match those in the JSON.
  static bool FromJson(std::vector<T>& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    if (!J.is_array()) {
      Ctx.Fail("expected an array, got " + qb::Excerpt(J));
      return false;
    }
    std::vector<T> Out;
    Out.reserve(J.size());
    bool ok = true;
    for (size_t i = 0; i < J.size(); ++i) {
      // Each element starts from its defaults, not from the old element at that index, so nothing
      // carries over from the previous content of V.
      T e{};
      if (Inner::FromJson(e, J[i], Ctx.Child("[" + std::to_string(i) + "]"))) Out.push_back(std::move(e));
      else ok = false;
    }
    V = std::move(Out);
    return ok;
  }
  static void Write(const std::vector<T>& V, FArchive& Ar) {
    // The count goes first because nothing else in the bytes marks the end of the array.
    Ar.WriteVarU(V.size());
    for (const T& e : V) Inner::Write(e, Ar);
  }
  static bool Read(std::vector<T>& V, FArchive& Ar) {
    uint32 n = Ar.ReadCount();
    std::vector<T> Out;
    Out.reserve(n);
    // The loop stops at the first error and the partial list is dropped, so in bytes an array is
    // read whole or not at all, unlike in JSON. One bad element makes the position of the next one
    // unknown.
    for (uint32 i = 0; i < n && !Ar.IsError(); ++i) {
      T e{};
      Inner::Read(e, Ar);
      Out.push_back(std::move(e));
    }
    if (!Ar.IsError()) V = std::move(Out);
    return !Ar.IsError();
  }
  // Order counts. Elements are compared through their own traits rather than with ==, so that an
  // array holding NaN equals its copy.
  static bool Identical(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!Inner::Identical(a[i], b[i])) return false;
    return true;
  }
};

// Maps keyed by text (ids, names), written as JSON objects.
template <class K, class V, class C>
struct TPropTraits<std::map<K, V, C>> : TTextViaJson<std::map<K, V, C>, TPropTraits<std::map<K, V, C>>> {
  using M = std::map<K, V, C>;
  static std::string TypeName() { return "map<" + TPropTraits<K>::TypeName() + ", " + TPropTraits<V>::TypeName() + ">"; }
  // JSON object keys are strings, so each kind of key needs a text form, and KeyFromText must be
  // able to read it back. The last branch works for key types that convert to std::string
  // themselves.
  static std::string KeyText(const K& k) {
    if constexpr (std::is_same_v<K, FName>) return k.ToString();
    else if constexpr (CReflectedEnum<K>) return TQbEnum<K>::Get()->NameByValue(int64(k));
    else if constexpr (std::is_integral_v<K>) return std::to_string(k);
    else return k;
  }
  static bool KeyFromText(const std::string& s, K& Out) {
    if constexpr (CReflectedEnum<K>) {
      auto Value = TQbEnum<K>::Get()->ValueByName(s);
      if (!Value) return false;
      Out = K(*Value);
      return true;
    } else if constexpr (std::is_integral_v<K>) {
      // from_chars skips no spaces and accepts no plus sign, and it stops at the first character
      // it cannot use. Comparing p with the end refuses "12x"; an empty key and a number too large
      // for K are refused through ec.
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), Out);
      return ec == std::errc() && p == s.data() + s.size();
    } else {
      // Here K is built straight from the string, so these keys cannot fail.
      Out = K(s);
      return true;
    }
  }
  static nlohmann::json ToJson(const M& Map) {
    nlohmann::json O = nlohmann::json::object();
    for (const auto& [k, v] : Map) O[KeyText(k)] = TPropTraits<V>::ToJson(v);
    return O;
  }
  // As with arrays, entries that fail are reported and skipped, and the rest replace the old map
  // even when the result is false. The old entries are not merged in: a key missing from the JSON
  // is gone afterwards.
  static bool FromJson(M& Map, const nlohmann::json& J, const FValueReadContext& Ctx) {
    if (!J.is_object()) {
      Ctx.Fail("expected an object, got " + qb::Excerpt(J));
      return false;
    }
    M Out;
    bool ok = true;
    for (auto it = J.begin(); it != J.end(); ++it) {
      V v{};
      K k{};
      if (!KeyFromText(it.key(), k)) {
        Ctx.Fail("'" + qb::Excerpt(it.key()) + "' is not a key of " + TypeName());
        ok = false;
      } else if (!TPropTraits<V>::FromJson(v, it.value(), Ctx.Child(qb::Excerpt(it.key())))) {
        ok = false;
      } else if (!Out.emplace(std::move(k), std::move(v)).second) {
        // Keys that differ only in case collide in a case-insensitive map.
        Ctx.Fail("key '" + qb::Excerpt(it.key()) + "' is given twice");
        // emplace does not overwrite, so the entry met first keeps its value and the later one is
        // dropped.
        ok = false;
      }
    }
    Map = std::move(Out);
    return ok;
  }
  static void Write(const M& Map, FArchive& Ar) {
    Ar.WriteVarU(Map.size());
    for (const auto& [k, v] : Map) {
      TPropTraits<K>::Write(k, Ar);
      TPropTraits<V>::Write(v, Ar);
    }
  }
  static bool Read(M& Map, FArchive& Ar) {
    uint32 n = Ar.ReadCount(2);
    M Out;
    for (uint32 i = 0; i < n && !Ar.IsError(); ++i) {
      K k{};
      V v{};
      TPropTraits<K>::Read(k, Ar);
      TPropTraits<V>::Read(v, Ar);
      // Write walks a map, whose keys are unique, so a repeated key means bad data and fails the
      // whole read. In JSON, where people may type it, the same case costs just one entry.
      if (!Ar.IsError() && !Out.emplace(std::move(k), std::move(v)).second) Ar.SetError();
    }
    if (!Ar.IsError()) Map = std::move(Out);
    return !Ar.IsError();
  }
  // Both maps iterate in key order, so equal maps can be walked in step; the size test keeps ib
  // from running past its end. Keys are compared exactly, not by the map's own order: with
  // FCaseInsensitiveLess, "Gold" and "gold" are one key to the map, yet two maps that differ in
  // that spelling are not identical.
  static bool Identical(const M& a, const M& b) {
    if (a.size() != b.size()) return false;
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end(); ++ia, ++ib)
      if (!TPropTraits<K>::Identical(ia->first, ib->first) || !TPropTraits<V>::Identical(ia->second, ib->second))
        return false;
    return true;
  }
};

// A case-insensitive order for maps keyed by catalogue ids.
struct FCaseInsensitiveLess {
  // Neither of "Gold" and "GOLD" is less than the other, so the map takes them for the same key. A
  // lookup finds the entry by either spelling, and the stored key keeps the one it was inserted
  // with.
  bool operator()(const std::string& a, const std::string& b) const { return qb::ToLower(a) < qb::ToLower(b); }
};

template <class T>
struct TPropTraits<TObjectPtr<T>> {
  static std::string TypeName() { return "object<" + T::StaticClass()->GetCppName() + ">"; }
  static nlohmann::json ToJson(const TObjectPtr<T>& V) { return qb::detail::ObjectRefToJson(V.Get()); }
  static bool FromJson(TObjectPtr<T>& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    UObject* O = nullptr;
    if (!qb::detail::ObjectRefFromJson(O, T::StaticClass(), J, Ctx)) return false;
    // The static_cast is unchecked; it relies on ObjectRefFromJson having been given T's class to
    // test against.
    V = static_cast<T*>(O);
    return true;
  }
  static bool FromText(TObjectPtr<T>& V, std::string_view Text, const FValueReadContext& Ctx) {
    // The whole text is taken as one reference and wrapped as a JSON string, with no JSON parsing,
    // so a path needs no quotes in ini.
    return FromJson(V, nlohmann::json(std::string(Text)), Ctx);
  }
  static void Write(const TObjectPtr<T>& V, FArchive& Ar) { qb::detail::WriteObjectRef(Ar, V.Get()); }
  static bool Read(TObjectPtr<T>& V, FArchive& Ar) {
    UObject* O = qb::detail::ReadObjectRef(Ar);
    // ReadObjectRef is not told which class is wanted, so the class has to be tested here with
    // Cast rather than assumed with a static_cast.
    if (!Ar.IsError()) V = Cast<T>(O);
    return !Ar.IsError();
  }
  // Compares the resolved objects, so a pointer whose target has been freed is identical to a null
  // one.
  static bool Identical(const TObjectPtr<T>& a, const TObjectPtr<T>& b) { return a.Get() == b.Get(); }
};

template <class T>
struct TPropTraits<TWeakObjectPtr<T>> {
  static std::string TypeName() { return "weak<" + T::StaticClass()->GetCppName() + ">"; }
  // Get gives null for a target marked as garbage, so a weak reference is written as null from
  // that moment on, while a TObjectPtr still passes the object along until its memory goes.
  static nlohmann::json ToJson(const TWeakObjectPtr<T>& V) { return qb::detail::ObjectRefToJson(V.Get()); }
  static bool FromJson(TWeakObjectPtr<T>& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    UObject* O = nullptr;
    if (!qb::detail::ObjectRefFromJson(O, T::StaticClass(), J, Ctx)) return false;
    V = static_cast<T*>(O);
    return true;
  }
  static bool FromText(TWeakObjectPtr<T>& V, std::string_view Text, const FValueReadContext& Ctx) {
    return FromJson(V, nlohmann::json(std::string(Text)), Ctx);
  }
  static void Write(const TWeakObjectPtr<T>& V, FArchive& Ar) { qb::detail::WriteObjectRef(Ar, V.Get()); }
  static bool Read(TWeakObjectPtr<T>& V, FArchive& Ar) {
    UObject* O = qb::detail::ReadObjectRef(Ar);
    if (!Ar.IsError()) V = Cast<T>(O);
    return !Ar.IsError();
  }
  // Compares the handles and not the objects, so a weak pointer that went stale is not identical
  // to one that was never set.
  static bool Identical(const TWeakObjectPtr<T>& a, const TWeakObjectPtr<T>& b) { return a == b; }
};

template <class T>
struct TPropTraits<TSoftObjectPtr<T>> {
  static std::string TypeName() { return "soft<" + T::StaticClass()->GetCppName() + ">"; }
  // Works on the path alone and does not ask for the asset itself, so writing a soft reference
  // does not depend on whether its target is loaded.
  static nlohmann::json ToJson(const TSoftObjectPtr<T>& V) {
    return V.IsNull() ? nlohmann::json(nullptr) : nlohmann::json(V.ToSoftObjectPath().ToString());
  }
  static bool FromJson(TSoftObjectPtr<T>& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    if (J.is_null()) {
      V = TSoftObjectPtr<T>();
      return true;
    }
    if (!J.is_string()) {
      Ctx.Fail("expected an asset path, got " + qb::Excerpt(J));
      return false;
    }
    std::string P = J.get<std::string>();
    // Text always arrives as a string and cannot take the null branch above, so the word None is
    // the way to clear a soft reference from ini or console.
    if (P == "None") P.clear();
    V = TSoftObjectPtr<T>(FSoftObjectPath(P));
    return true;
  }
  static bool FromText(TSoftObjectPtr<T>& V, std::string_view Text, const FValueReadContext& Ctx) {
    return FromJson(V, nlohmann::json(qb::Trim(Text)), Ctx);
  }
  static void Write(const TSoftObjectPtr<T>& V, FArchive& Ar) { Ar.WriteString(V.ToSoftObjectPath().ToString()); }
  static bool Read(TSoftObjectPtr<T>& V, FArchive& Ar) {
    std::string P = Ar.ReadString();
    if (!Ar.IsError()) V = TSoftObjectPtr<T>(FSoftObjectPath(P));
    return !Ar.IsError();
  }
  static bool Identical(const TSoftObjectPtr<T>& a, const TSoftObjectPtr<T>& b) { return a == b; }
};

// Follows the same road as the soft object pointer: what is kept is a path. There is no test
// against T here, in contrast to TSubclassOf below, which looks the class up while reading.
template <class T>
struct TPropTraits<TSoftClassPtr<T>> {
  static std::string TypeName() { return "softclass<" + T::StaticClass()->GetCppName() + ">"; }
  static nlohmann::json ToJson(const TSoftClassPtr<T>& V) {
    return V.IsNull() ? nlohmann::json(nullptr) : nlohmann::json(V.ToSoftObjectPath().ToString());
  }
  static bool FromJson(TSoftClassPtr<T>& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    if (J.is_null()) {
      V = {};
      return true;
    }
    if (!J.is_string()) {
      Ctx.Fail("expected a class path, got " + qb::Excerpt(J));
      return false;
    }
    V = TSoftClassPtr<T>(FSoftObjectPath(J.get<std::string>()));
    return true;
  }
  static bool FromText(TSoftClassPtr<T>& V, std::string_view Text, const FValueReadContext& Ctx) {
    return FromJson(V, nlohmann::json(qb::Trim(Text)), Ctx);
  }
  static void Write(const TSoftClassPtr<T>& V, FArchive& Ar) { Ar.WriteString(V.ToSoftObjectPath().ToString()); }
  static bool Read(TSoftClassPtr<T>& V, FArchive& Ar) {
    std::string P = Ar.ReadString();
    if (!Ar.IsError()) V = TSoftClassPtr<T>(FSoftObjectPath(P));
    return !Ar.IsError();
  }
  static bool Identical(const TSoftClassPtr<T>& a, const TSoftClassPtr<T>& b) { return a == b; }
};

template <class T>
struct TPropTraits<TSubclassOf<T>> {
  static std::string TypeName() { return "class<" + T::StaticClass()->GetCppName() + ">"; }
  static nlohmann::json ToJson(const TSubclassOf<T>& V) {
    return V.Get() ? nlohmann::json(V.Get()->GetPathName()) : nlohmann::json(nullptr);
  }
  static bool FromJson(TSubclassOf<T>& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    if (J.is_null()) {
      V = nullptr;
      return true;
    }
    if (!J.is_string()) {
      Ctx.Fail("expected a class path, got " + qb::Excerpt(J));
      return false;
    }
    // Here text is the basic form and JSON leads to it, the reverse of the types above, because a
    // class reference is just a name to look up.
    return FromText(V, J.get<std::string>(), Ctx);
  }
  static bool FromText(TSubclassOf<T>& V, std::string_view Text, const FValueReadContext& Ctx) {
    UClass* C = nullptr;
    // The class goes into a local first, so a name that is unknown or of the wrong base leaves V
    // as it was.
    if (!qb::detail::ClassRefFromText(C, T::StaticClass(), Text, Ctx)) return false;
    V = C;
    return true;
  }
  static void Write(const TSubclassOf<T>& V, FArchive& Ar) { Ar.WriteString(V.Get() ? V.Get()->GetPathName() : ""); }
  static bool Read(TSubclassOf<T>& V, FArchive& Ar) {
    std::string P = Ar.ReadString();
    UClass* C = P.empty() ? nullptr : FTypeRegistry::Get().FindClass(P);
    // An empty path stands for no class and is valid. A path that finds nothing, or finds a class
    // outside T's branch, is an error. C is tested for null before IsChildOf is called on it.
    if (!P.empty() && (!C || !C->IsChildOf(T::StaticClass()))) Ar.SetError();
    if (!Ar.IsError()) V = C;
    return !Ar.IsError();
  }
  static bool Identical(const TSubclassOf<T>& a, const TSubclassOf<T>& b) { return a == b; }
};

// Plain-old-data math types: JSON as {"X":..} objects or [x, y, z] arrays.
template <class T, int N>
struct TFloatTupleTraits : TTextViaJson<T, TFloatTupleTraits<T, N>> {
  // TypeName, Keys and the first At have no general body. A new type needs its own At, and
  // QB_FLOAT_TUPLE_TRAITS supplies the other two; forgetting one shows up when the program is
  // built, not when it runs.
  static std::string TypeName();
  static const char* const* Keys();
  static float* At(T& V, int i);
  // Lets each type write At once for both uses. The const_cast does no harm because the result is
  // handed out as a pointer to const.
  static const float* At(const T& V, int i) { return At(const_cast<T&>(V), i); }
  static nlohmann::json ToJson(const T& V) {
    nlohmann::json O = nlohmann::json::object();
    for (int i = 0; i < N; ++i) O[Keys()[i]] = *At(V, i);
    return O;
  }
  static bool FromJson(T& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    // Starting from the present value lets an object name just some of the components: {"Y": 5}
    // read over (1, 2, 3) gives (1, 5, 3). The array form has no such freedom and must hold
    // exactly N numbers.
    T Out = V;
    if (J.is_array() && J.size() == size_t(N)) {
      for (int i = 0; i < N; ++i) {
        if (!J[i].is_number()) return Fail(J, Ctx);
        *At(Out, i) = J[i].get<float>();
      }
    } else if (J.is_object()) {
      for (auto it = J.begin(); it != J.end(); ++it) {
        int k = -1;
        for (int i = 0; i < N; ++i)
          if (qb::EqualsIgnoreCase(it.key(), Keys()[i])) k = i;
        // A key that matches no component fails the whole value, so a misspelt one is reported
        // instead of being ignored. The test on k also has to come before it is used as an index.
        if (k < 0 || !it.value().is_number()) return Fail(J, Ctx);
        *At(Out, k) = it.value().get<float>();
      }
    } else {
      return Fail(J, Ctx);
    }
    // Runs after the numbers were narrowed to float, since one that is finite as a double may not
    // be so as a float. It covers components the JSON did not name too, as Out began as a copy of
    // V.
    for (int i = 0; i < N; ++i)
      if (!std::isfinite(*At(Out, i))) return Fail(J, Ctx);
    V = Out;
    return true;
  }
  // Returns false so that each failing branch above can report and leave in one statement. It is
  // given the whole value, so the message shows all the components and not just the bad one.
  static bool Fail(const nlohmann::json& J, const FValueReadContext& Ctx) {
    Ctx.Fail("expected " + TypeName() + " as an object or an array of " + std::to_string(N) + " numbers, got " + qb::Excerpt(J));
    return false;
  }
  static void Write(const T& V, FArchive& Ar) {
    // No count is written because N is fixed by the type: an FVector is three floats in a row.
    for (int i = 0; i < N; ++i) Ar.WritePod<float>(*At(V, i));
  }
  static bool Read(T& V, FArchive& Ar) {
    T Out = V;
    for (int i = 0; i < N; ++i) *At(Out, i) = Ar.ReadPod<float>();
    if (!Ar.IsError()) V = Out;
    return !Ar.IsError();
  }
  // Uses the float traits for each component, so two vectors with NaN in the same place count as
  // identical.
  static bool Identical(const T& a, const T& b) {
    for (int i = 0; i < N; ++i)
      if (!TPropTraits<float>::Identical(*At(a, i), *At(b, i))) return false;
    return true;
  }
};

// The names are the keys written to JSON and, ignoring case, the ones accepted when reading. Their
// order must match the index order of At, which is also the order of the array form and of the
// bytes. There must be at least N of them, since Keys()[i] is read for every i below N. At is left
// out because each type reaches its fields differently.
#define QB_FLOAT_TUPLE_TRAITS(T, N, ...)                                              \
  template <>                                                                         \
  inline std::string TFloatTupleTraits<T, N>::TypeName() { return #T; }               \
  template <>                                                                         \
  inline const char* const* TFloatTupleTraits<T, N>::Keys() {                         \
    static const char* const K[] = {__VA_ARGS__};                                     \
    return K;                                                                         \
  }                                                                                   \
  template <>                                                                         \
  struct TPropTraits<T> : TFloatTupleTraits<T, N> {};

template <>
inline float* TFloatTupleTraits<FVector, 3>::At(FVector& V, int i) { return &V[i]; }
QB_FLOAT_TUPLE_TRAITS(FVector, 3, "X", "Y", "Z")
template <>
inline float* TFloatTupleTraits<FVector2D, 2>::At(FVector2D& V, int i) { return i == 0 ? &V.X : &V.Y; }
QB_FLOAT_TUPLE_TRAITS(FVector2D, 2, "X", "Y")
template <>
inline float* TFloatTupleTraits<FRotator, 3>::At(FRotator& V, int i) { return i == 0 ? &V.Pitch : (i == 1 ? &V.Yaw : &V.Roll); }
// This order decides what a bare array means: [10, 90, 0] is a pitch of 10 and a yaw of 90.
QB_FLOAT_TUPLE_TRAITS(FRotator, 3, "Pitch", "Yaw", "Roll")
template <>
inline float* TFloatTupleTraits<FLinearColor, 4>::At(FLinearColor& V, int i) {
  return i == 0 ? &V.R : (i == 1 ? &V.G : (i == 2 ? &V.B : &V.A));
}
// As an array this colour needs all four numbers; leaving alpha out works in the object form
// alone.
QB_FLOAT_TUPLE_TRAITS(FLinearColor, 4, "R", "G", "B", "A")

template <>
struct TPropTraits<FColor> : TTextViaJson<FColor, TPropTraits<FColor>> {
  static std::string TypeName() { return "FColor"; }
  static nlohmann::json ToJson(const FColor& V) { return {{"R", V.R}, {"G", V.G}, {"B", V.B}, {"A", V.A}}; }
  static bool FromJson(FColor& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    // Channels that are not given keep their present value. Reading [255, 0, 0] over a colour with
    // alpha 128 leaves the alpha at 128.
    FColor Out = V;
    uint8* Ch[4] = {&Out.R, &Out.G, &Out.B, &Out.A};
    const char* K[4] = {"R", "G", "B", "A"};
    auto Byte = [&](const nlohmann::json& x, uint8& dst) {
      // The range is tested in 64 bits before the cast, so 256 is refused instead of wrapping to
      // 0. Fractions such as 0.5 are refused as well: these channels are whole numbers, unlike
      // those of FLinearColor.
      if (!x.is_number_integer() || x.get<int64>() < 0 || x.get<int64>() > 255) return false;
      dst = uint8(x.get<int64>());
      return true;
    };
    bool ok = true;
    if (J.is_array() && (J.size() == 3 || J.size() == 4)) {
      for (size_t i = 0; i < J.size(); ++i) ok = ok && Byte(J[i], *Ch[i]);
    } else if (J.is_object()) {
      for (auto it = J.begin(); it != J.end(); ++it) {
        int k = -1;
        for (int i = 0; i < 4; ++i)
          if (qb::EqualsIgnoreCase(it.key(), K[i])) k = i;
        // The order of the tests matters: k is -1 for an unknown key, and the short circuit keeps
        // Ch from being indexed with it. Once ok is false the remaining channels are skipped.
        ok = ok && k >= 0 && Byte(it.value(), *Ch[k]);
      }
    } else {
      ok = false;
    }
    if (!ok) {
      Ctx.Fail("expected a colour of 0-255 channels, got " + qb::Excerpt(J));
      return false;
    }
    V = Out;
    return true;
  }
  // Writes the struct as it lies in memory, so reordering or adding fields in FColor changes the
  // byte format.
  static void Write(const FColor& V, FArchive& Ar) { Ar.WritePod(V); }
  static bool Read(FColor& V, FArchive& Ar) {
    FColor x = Ar.ReadPod<FColor>();
    if (!Ar.IsError()) V = x;
    return !Ar.IsError();
  }
  static bool Identical(const FColor& a, const FColor& b) { return a == b; }
};

template <>
struct TPropTraits<FTransform> : TTextViaJson<FTransform, TPropTraits<FTransform>> {
  static std::string TypeName() { return "FTransform"; }
  // Rotation is written as pitch, yaw and roll, which people can edit, although the transform
  // stores a quaternion.
  static nlohmann::json ToJson(const FTransform& V) {
    return {{"Location", TPropTraits<FVector>::ToJson(V.Translation)},
            {"Rotation", TPropTraits<FRotator>::ToJson(V.Rotator())},
            {"Scale", TPropTraits<FVector>::ToJson(V.Scale3D)}};
  }
  static bool FromJson(FTransform& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    if (!J.is_object()) {
      Ctx.Fail("expected a transform object, got " + qb::Excerpt(J));
      return false;
    }
    // The parts start from the present transform, so a key that is left out keeps its part. The
    // rotation goes through a rotator and back even when the JSON does not name it.
    FVector L = V.Translation, S = V.Scale3D;
    FRotator R = V.Rotator();
    bool ok = true;
    for (auto it = J.begin(); it != J.end(); ++it) {
      // The &= does not short-circuit, so the later keys are still read after a failure and one
      // pass reports every bad part.
      if (qb::EqualsIgnoreCase(it.key(), "Location")) ok &= TPropTraits<FVector>::FromJson(L, it.value(), Ctx.Child("Location"));
      else if (qb::EqualsIgnoreCase(it.key(), "Rotation")) ok &= TPropTraits<FRotator>::FromJson(R, it.value(), Ctx.Child("Rotation"));
      else if (qb::EqualsIgnoreCase(it.key(), "Scale")) ok &= TPropTraits<FVector>::FromJson(S, it.value(), Ctx.Child("Scale"));
      else {
        Ctx.Fail("unknown transform key '" + qb::Excerpt(it.key()) + "'");
        ok = false;
      }
    }
    // Applied in one go at the end, so a transform with one bad part is not half changed.
    if (ok) V = FTransform(R, L, S);
    return ok;
  }
  static void Write(const FTransform& V, FArchive& Ar) {
    TPropTraits<FVector>::Write(V.Translation, Ar);
    // Bytes carry the quaternion itself, which avoids the conversion to a rotator that the JSON
    // form makes.
    Ar.WritePod(V.Rotation);
    TPropTraits<FVector>::Write(V.Scale3D, Ar);
  }
  static bool Read(FTransform& V, FArchive& Ar) {
    FTransform Out = V;
    // The results of the part reads are not looked at because the archive remembers an error; the
    // single test at the end decides for all three.
    TPropTraits<FVector>::Read(Out.Translation, Ar);
    Out.Rotation = Ar.ReadPod<FQuat>();
    TPropTraits<FVector>::Read(Out.Scale3D, Ar);
    if (!Ar.IsError()) V = Out;
    return !Ar.IsError();
  }
  // Compares the quaternions number by number. A quaternion and its negative describe the same
  // turn but are not identical here.
  static bool Identical(const FTransform& a, const FTransform& b) {
    return TPropTraits<FVector>::Identical(a.Translation, b.Translation) &&
           TPropTraits<FVector>::Identical(a.Scale3D, b.Scale3D) && a.Rotation.X == b.Rotation.X &&
           a.Rotation.Y == b.Rotation.Y && a.Rotation.Z == b.Rotation.Z && a.Rotation.W == b.Rotation.W;
  }
};

// Dates travel as their text form ("2021.06.30-14.05.09") in JSON and as ticks in bytes.
template <>
struct TPropTraits<FDateTime> : TTextViaJson<FDateTime, TPropTraits<FDateTime>> {
  static std::string TypeName() { return "FDateTime"; }
  static nlohmann::json ToJson(const FDateTime& V) { return V.ToString(); }
  static bool FromJson(FDateTime& V, const nlohmann::json& J, const FValueReadContext& Ctx) {
    int Y, Mo, D, H, Mi, S;
    char Tail;
    // The final %c is there to catch leftovers. A clean date fills six fields;
    // "2021.06.30-14.05.09x" fills seven and is refused, and a date without its time fills three.
    if (J.is_string() &&
        std::sscanf(J.get<std::string>().c_str(), "%d.%d.%d-%d.%d.%d%c", &Y, &Mo, &D, &H, &Mi, &S, &Tail) == 6) {
      FDateTime T(Y, Mo, D, H, Mi, S);
      // Zero ticks are taken as the sign that the fields make no date. The first day of year 1 is
      // let through by name, because its midnight is the real zero.
      if (T.GetTicks() != 0 || (Y == 1 && Mo == 1 && D == 1)) {
        V = T;
        return true;
      }
    }
    Ctx.Fail("expected a date like 2021.06.30-14.05.09, got " + qb::Excerpt(J));
    return false;
  }
  static void Write(const FDateTime& V, FArchive& Ar) { Ar.WriteVarI(V.GetTicks()); }
  static bool Read(FDateTime& V, FArchive& Ar) {
    int64 T = Ar.ReadVarI();
    // Negative ticks are refused, so the bytes cannot give a date before the zero point.
    if (T < 0) Ar.SetError();
    if (!Ar.IsError()) V = FDateTime(T);
    return !Ar.IsError();
  }
  static bool Identical(const FDateTime& a, const FDateTime& b) { return a == b; }
};

// Which property values hold strong object references, and how the
// reachability pass visits them. Weak and soft references hold nothing.
template <class T, class = void>
struct TObjectReferences {
  // The default for types that hold nothing, such as numbers, strings, weak and soft pointers.
  // bAny is known at compile time, which lets MakePropertyInfo leave such members out of the pass
  // altogether.
  static constexpr bool bAny = false;
  static void Add(const T&, FReferenceCollector&) {}
};
template <class T>
struct TObjectReferences<TObjectPtr<T>> {
  // This is what makes a reflected TObjectPtr keep its target: the pointer itself stores a weak
  // handle, and the object stays because the pass is told about it here.
  static constexpr bool bAny = true;
  static void Add(const TObjectPtr<T>& V, FReferenceCollector& C) { C.AddReferencedObject(V.Get()); }
};
template <class T>
struct TObjectReferences<std::vector<T>> {
  // Follows the element type, so an array of arrays of TObjectPtr is visited and an array of names
  // is not.
  static constexpr bool bAny = TObjectReferences<T>::bAny;
  static void Add(const std::vector<T>& V, FReferenceCollector& C) {
    for (const T& E : V) TObjectReferences<T>::Add(E, C);
  }
};
template <class K, class V, class Cmp>
struct TObjectReferences<std::map<K, V, Cmp>> {
  // A reference on either side is enough. Add is then called for both, which does nothing for the
  // side that holds none.
  static constexpr bool bAny = TObjectReferences<K>::bAny || TObjectReferences<V>::bAny;
  static void Add(const std::map<K, V, Cmp>& M, FReferenceCollector& C) {
    for (const auto& [k, v] : M) {
      TObjectReferences<K>::Add(k, C);
      TObjectReferences<V>::Add(v, C);
    }
  }
};
// A struct's own record knows which of its fields hold references.
template <CReflectedStruct S>
struct TObjectReferences<S> {
  // Whether any field holds a reference is known to the struct's record at run time, not to the
  // compiler, so every reflected struct is visited, even one that turns out to add nothing.
  static constexpr bool bAny = true;
  static void Add(const S& V, FReferenceCollector& C) { S::StaticStruct()->AddReferences(&V, C); }
};

// Builds the type-erased record of one member. Owner pointers are UObject* for
// classes (Owner = the class) and the struct's own address for structs.
template <class Owner, class M>
std::shared_ptr<FPropertyInfo> MakePropertyInfo(std::string Name, M Owner::*Member, uint32 Flags) {
  using Traits = TPropTraits<M>;
  auto P = std::make_shared<FPropertyInfo>();
  P->Name = std::move(Name);
  // Stored as a function and not called yet. For object types it calls T::StaticClass(), which is
  // thus put off until somebody asks for the name.
  P->TypeName = &Traits::TypeName;
  P->Flags = Flags;
  // A void pointer must be cast back to the type it was made from. For classes that is UObject, so
  // the step down to Owner is made from there; casting straight to Owner would be wrong wherever
  // the UObject part does not sit at the start.
  auto Obj = [](const void* o) -> const Owner* {
    if constexpr (std::is_base_of_v<UObject, Owner>)
      return static_cast<const Owner*>(static_cast<const UObject*>(o));
    else
      return static_cast<const Owner*>(o);
  };
  // Reuses the cast above for writing. The const removed here was added by the call to Obj, since
  // the callers pass a plain void pointer.
  auto MObj = [Obj](void* o) -> Owner* { return const_cast<Owner*>(Obj(o)); };
  // The lambdas capture the member pointer and the casts by value, so the record stays usable
  // after this function returns and serves every instance of Owner.
  P->ToJson = [Member, Obj](const void* o) { return Traits::ToJson(Obj(o)->*Member); };
  P->FromJson = [Member, MObj](void* o, const nlohmann::json& J, const FValueReadContext& Ctx) {
    return Traits::FromJson(MObj(o)->*Member, J, Ctx);
  };
  P->FromText = [Member, MObj](void* o, std::string_view T, const FValueReadContext& Ctx) {
    return Traits::FromText(MObj(o)->*Member, T, Ctx);
  };
  P->Write = [Member, Obj](const void* o, FArchive& Ar) { Traits::Write(Obj(o)->*Member, Ar); };
  P->Read = [Member, MObj](void* o, FArchive& Ar) { return Traits::Read(MObj(o)->*Member, Ar); };
  P->Identical = [Member, Obj](const void* a, const void* b) { return Traits::Identical(Obj(a)->*Member, Obj(b)->*Member); };
  // Plain assignment: arrays, maps and structs held by value are copied in full, while an object
  // pointer copied this way refers to the same object as before.
  P->Copy = [Member, MObj, Obj](void* d, const void* s) { MObj(d)->*Member = Obj(s)->*Member; };
  // Left unset for members that cannot hold a reference, so the caller has to test it before the
  // call.
  if constexpr (TObjectReferences<M>::bAny)
    P->AddReferences = [Member, Obj](const void* o, FReferenceCollector& C) { TObjectReferences<M>::Add(Obj(o)->*Member, C); };
  return P;
}
