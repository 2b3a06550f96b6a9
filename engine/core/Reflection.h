#pragma once
// Reflection records: classes, structs, enums, their properties and functions,
// kept in one registry per process. The same records drive content loading,
// config, save games, replication, remote-call dispatch, console commands and
// the `quarbelt types` dump, so none of them can disagree with another.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Object.h"
#include "engine/core/ObjectPtr.h"

class UClass;
class UScriptStruct;
class UEnum;
class UDelegateSignature;

enum EPropertyFlags : uint32 {
  CPF_None = 0,
  CPF_Edit = 1 << 0,             // set from content (data assets, maps, content defaults)
  CPF_Config = 1 << 1,           // read from the class's ini section
  CPF_BlueprintVisible = 1 << 2,
  CPF_BlueprintReadOnly = 1 << 3,
  CPF_Transient = 1 << 4,
  CPF_SaveGame = 1 << 5,
  CPF_BlueprintAssignable = 1 << 6,  // a delegate content may bind
  CPF_BlueprintCallable = 1 << 7,    // a delegate content may broadcast
};
constexpr EPropertyFlags operator|(EPropertyFlags a, EPropertyFlags b) { return EPropertyFlags(uint32(a) | uint32(b)); }

// Where a JSON or text value came from, and where its problems go.
struct FValueReadContext {
  std::string Where;
  std::vector<std::string>* Errors = nullptr;
  // When set, keys a struct does not know are listed here (by path) instead of
  // failing the read: a save written by a newer build still loads.
  std::vector<std::string>* UnknownFields = nullptr;
  void Fail(const std::string& Msg) const {
    if (Errors) Errors->push_back(Where.empty() ? Msg : Where + ": " + Msg);
  }
  // "Best.Count", "History[1].Label".
  FValueReadContext Child(const std::string& Key) const {
    if (Where.empty() || Key.empty()) return {Where + Key, Errors, UnknownFields};
    return {Key.front() == '[' ? Where + Key : Where + "." + Key, Errors, UnknownFields};
  }
};

// One reflected property: type-erased access to a member of an object or a struct.
struct FPropertyInfo {
  std::string Name;
  std::function<std::string()> TypeName;  // lazy: a class may name itself
  uint32 Flags = 0;
  // Owner is the UObject* for class properties, the struct's address for fields.
  std::function<nlohmann::json(const void* Owner)> ToJson;
  std::function<bool(void* Owner, const nlohmann::json& V, const FValueReadContext& Ctx)> FromJson;
  std::function<bool(void* Owner, std::string_view Text, const FValueReadContext& Ctx)> FromText;
  std::function<void(const void* Owner, FArchive& Ar)> Write;
  std::function<bool(void* Owner, FArchive& Ar)> Read;
  std::function<bool(const void* A, const void* B)> Identical;
  std::function<void(void* Dest, const void* Src)> Copy;
  // Set when the property is a delegate: its signature in the registry.
  const UDelegateSignature* (*Signature)() = nullptr;
  // Set when the value can hold object references (strong ones, not weak or
  // soft): hands each to the reachability pass.
  std::function<void(const void* Owner, FReferenceCollector& Collector)> AddReferences;
  bool HasFlag(EPropertyFlags F) const { return (Flags & F) != 0; }
};

enum class EFunctionKind { Native, Event, Server, Client, Multicast, Console };
const char* LexToString(EFunctionKind K);

// Who may send a server call from a client; the net driver checks it where
// calls arrive. Server code calling it on the server runs it whatever the rule.
enum class ECallRule : uint8 {
  Owner,       // the connection that owns the actor
  ServerOnly,  // nobody: a client's call is refused (unless its condition opens it)
  Validated,   // the owner, when the validator accepts the decoded values
};
const char* LexToString(ECallRule R);  // "owner", "server", "validated"

enum class ECheckedInvoke : uint8 { Ran, Refused, Malformed };

struct FFunctionInfo {
  std::string Name;
  EFunctionKind Kind = EFunctionKind::Native;
  bool bReliable = true;
  bool bPure = false;
  bool bCallable = false;  // callable from content graphs
  const UClass* Owner = nullptr;
  uint16 NetIndex = 0;  // position among the class's remote calls (supers first)
  // Remote calls: decodes the arguments and runs the body. False on bad bytes.
  std::function<bool(UObject* Target, FArchive& Ar)> InvokeFromArchive;
  // Console commands: parses text arguments and runs the body.
  std::function<bool(UObject* Target, const std::vector<std::string>& Args)> InvokeFromText;
  // Server calls: the rule at the door and what it asks, in words (for the
  // refusal log and the types dump).
  ECallRule CallRule = ECallRule::Owner;
  std::string RuleNote;
  // ServerOnly: when set and true for the target on the host, its owner may call it after all.
  std::function<bool(const UObject* Target)> OwnerMayCallWhen;
  // Validated: decodes the arguments, asks the validator, runs the body if it agrees.
  std::function<ECheckedInvoke(UObject* Target, FArchive& Ar)> InvokeIfValid;
  bool IsRemote() const {
    return Kind == EFunctionKind::Server || Kind == EFunctionKind::Client || Kind == EFunctionKind::Multicast;
  }
};

enum class ERepCondition { None, OwnerOnly, SkipOwner, InitialOnly };
const char* LexToString(ERepCondition C);

struct FRepPropertyInfo {
  std::shared_ptr<const FPropertyInfo> Property;
  ERepCondition Condition = ERepCondition::None;
  std::string NotifyName;
  std::function<void(UObject*)> Notify;  // runs on clients when the value changed
  const UClass* Owner = nullptr;
  uint16 RepIndex = 0;  // position in the class's full list (supers first)
};

enum EClassFlags : uint32 {
  CLASS_None = 0,
  CLASS_Abstract = 1 << 0,
  CLASS_Interface = 1 << 1,
  CLASS_Config = 1 << 2,  // has config properties, read from the "Game" config
  CLASS_DefaultConfig = 1 << 3,
};
constexpr EClassFlags operator|(EClassFlags a, EClassFlags b) { return EClassFlags(uint32(a) | uint32(b)); }

class UField {
 public:
  virtual ~UField() = default;
  const std::string& GetName() const { return Name; }      // without the prefix letter
  const std::string& GetCppName() const { return CppName; }
  const std::string& GetPackage() const { return Package; }
  virtual std::string GetPathName() const { return Package + "." + Name; }
  FName GetFName() const { return FName(Name); }

 protected:
  friend class FTypeRegistry;
  std::string Name, CppName, Package;
};

class UEnum : public UField {
 public:
  struct FEntry {
    std::string Name;
    int64 Value;
  };
  const std::vector<FEntry>& GetEntries() const { return Entries; }
  // Accepts "NAME" or "EnumName::NAME", ignoring case.
  std::optional<int64> ValueByName(std::string_view Name) const;
  std::string NameByValue(int64 Value) const;
  bool IsValidValue(int64 Value) const;
  uint32 UnderlyingBytes = 1;

 private:
  friend class FTypeRegistry;
  std::vector<FEntry> Entries;
};

// The parameter list of a named delegate type (see QB_DYNAMIC_MULTICAST_DELEGATE).
class UDelegateSignature : public UField {
 public:
  struct FParam {
    std::string Name;
    std::string (*TypeName)() = nullptr;  // lazy: a class may name itself
    bool bConst = false;                  // const value, reference or pointee
    bool bReference = false;
  };
  // The class it is declared in, or null at file scope.
  const UClass* GetOuterClass() const { return Outer; }
  bool IsDynamic() const { return bDynamic; }
  bool IsMulticast() const { return bMulticast; }
  const std::vector<FParam>& GetParams() const { return Params; }
  // "/Script/Quarbelt.OnTimerEnd", or "/Script/Quarbelt.SliderSettingsWidget:OnValueChanged"
  // inside a class, since two classes may each declare one of the same name.
  std::string GetPathName() const override;

 private:
  friend class FTypeRegistry;
  const UClass* Outer = nullptr;
  bool bDynamic = true;
  bool bMulticast = true;
  std::vector<FParam> Params;
};

// Fields of a struct or class, with their super's first.
class UStructBase : public UField {
 public:
  const std::vector<std::shared_ptr<const FPropertyInfo>>& GetOwnProperties() const { return Properties; }
  std::vector<const FPropertyInfo*> GetAllProperties() const;
  const FPropertyInfo* FindProperty(std::string_view Name) const;  // ignoring case
  void AddProperty(std::shared_ptr<const FPropertyInfo> P) {
    Properties.push_back(std::move(P));
    bRefsBuilt = false;
  }
  // Hands the objects that Owner's properties (the super's too) hold to Collector.
  void AddReferences(const void* Owner, FReferenceCollector& Collector) const;

 protected:
  virtual const UStructBase* GetSuperBase() const = 0;
  std::vector<std::shared_ptr<const FPropertyInfo>> Properties;

 private:
  // Own properties that can hold references, found on the first pass.
  mutable std::vector<const FPropertyInfo*> RefProperties;
  mutable bool bRefsBuilt = false;
};

class UScriptStruct : public UStructBase {
 public:
  UScriptStruct* GetSuperStruct() const { return Super; }
  bool IsChildOf(const UScriptStruct* Other) const;
  size_t Size = 0;
  std::function<void*()> New;
  std::function<void(void*)> Delete;
  std::function<void(void*, const void*)> CopyValue;

  nlohmann::json ToJson(const void* Value) const;
  // Fields absent from the JSON keep their value; unknown keys are reported.
  bool FromJson(void* Value, const nlohmann::json& J, const FValueReadContext& Ctx) const;
  void Write(const void* Value, FArchive& Ar) const;
  // On bad bytes the archive's error is set and Value is left as it was.
  bool Read(void* Value, FArchive& Ar) const;
  bool Identical(const void* A, const void* B) const;

 private:
  friend class FTypeRegistry;
  const UStructBase* GetSuperBase() const override { return Super; }
  UScriptStruct* Super = nullptr;
};

class UClass : public UStructBase {
 public:
  UClass* GetSuperClass() const { return Super; }
  bool IsChildOf(const UClass* Other) const;
  template <class T>
  bool IsChildOf() const { return IsChildOf(T::StaticClass()); }
  bool ImplementsInterface(const UClass* Interface) const;
  uint32 ClassFlags = 0;
  bool HasAnyClassFlags(uint32 F) const { return (ClassFlags & F) != 0; }
  bool IsAbstract() const { return HasAnyClassFlags(CLASS_Abstract | CLASS_Interface) || !Factory; }
  std::string ConfigName = "Game";
  // Section of the class's config keys: "/Script/Quarbelt.QuarbeltIslandSettings".
  std::string GetConfigSection() const { return GetPathName(); }

  std::function<UObject*()> Factory;
  std::vector<const UClass*> Interfaces;

  // Own records; the All* forms include the supers', supers first.
  std::vector<std::shared_ptr<FFunctionInfo>> Functions;
  std::vector<std::shared_ptr<FRepPropertyInfo>> Replicated;
  const FFunctionInfo* FindFunction(std::string_view Name) const;  // ignoring case, supers too
  const std::vector<const FFunctionInfo*>& GetRemoteFunctions() const;  // by NetIndex
  const std::vector<const FRepPropertyInfo*>& GetReplicatedProperties() const;  // by RepIndex

  // Made on first use; config classes are filled from the config at that time.
  UObject* GetDefaultObject() const;
  template <class T>
  T* GetDefaultObject() const { return static_cast<T*>(GetDefaultObject()); }
  // Copies the content defaults recorded for this class (and its supers) onto Obj.
  void ApplyContentDefaults(UObject* Obj) const;
  // Content classes may give defaults for inherited editable properties.
  nlohmann::json& ContentDefaults();

 private:
  friend class FTypeRegistry;
  const UStructBase* GetSuperBase() const override { return Super; }
  UClass* Super = nullptr;
  mutable UObject* DefaultObject = nullptr;
  mutable std::vector<const FFunctionInfo*> RemoteCache;
  mutable std::vector<const FRepPropertyInfo*> RepCache;
  mutable bool bCachesBuilt = false;
  std::shared_ptr<nlohmann::json> Defaults;
  void BuildCaches() const;
};

// Every registered type, by package. Game thread after start-up; registration
// itself runs during static initialisation.
class FTypeRegistry {
 public:
  static FTypeRegistry& Get();

  // Home is where the type keeps its own pointer to the record (its
  // StaticClass cache); teardown sets it to null.
  UClass* NewClass(const std::string& CppName, const std::string& Name, const std::string& Package, UClass* Super,
                   uint32 Flags, UClass** Home = nullptr);
  UScriptStruct* NewStruct(const std::string& CppName, const std::string& Name, const std::string& Package,
                           UScriptStruct* Super, UScriptStruct** Home = nullptr);
  UEnum* NewEnum(const std::string& CppName, const std::string& Package, std::vector<UEnum::FEntry> Entries,
                 uint32 UnderlyingBytes, UEnum** Home = nullptr);

  // Outer is the declaring class (whose package it takes), or null at file scope.
  UDelegateSignature* NewDelegate(const std::string& CppName, const std::string& Package, const UClass* Outer,
                                  bool bDynamic, bool bMulticast, std::vector<UDelegateSignature::FParam> Params);

  // By name ("CustomGameMode", "ACustomGameMode") or path ("/Script/Quarbelt.CustomGameMode"), ignoring case.
  UClass* FindClass(std::string_view NameOrPath) const;
  UScriptStruct* FindStruct(std::string_view NameOrPath) const;
  UEnum* FindEnum(std::string_view NameOrPath) const;
  // "OnTimerEnd", "FOnTimerEnd", "/Script/Quarbelt.OnTimerEnd", or for one
  // declared in a class "SliderSettingsWidget:OnValueChanged" (with the package
  // in front or not). A bare name means the file-scope one, else the one class
  // that declares it; null when several classes do.
  const UDelegateSignature* FindDelegate(std::string_view NameOrPath) const;

  const std::vector<UClass*>& GetClasses() const { return Classes; }
  const std::vector<UScriptStruct*>& GetStructs() const { return Structs; }
  const std::vector<UEnum*>& GetEnums() const { return Enums; }
  const std::vector<UDelegateSignature*>& GetDelegates() const { return Delegates; }
  std::vector<UClass*> GetDerivedClasses(const UClass* Base, bool bIncludeAbstract = false) const;

  // The registry as JSON: one package's types, or every package.
  nlohmann::json DumpJson(const std::string& Package) const;
  nlohmann::json DumpAllJson() const;

  // Runs the queued registrations (called by the engine at start): the
  // file-scope delegate signatures first, then the types in link order.
  void ProcessPending();
  void QueueRegistration(void (*Fn)());
  void QueueSignatureRegistration(void (*Fn)());

  // At teardown, once every object is gone: frees every record, and each
  // type's StaticClass (StaticStruct, enum record) reads null from then on.
  void DestroyAll();

 private:
  std::vector<UClass*> Classes;
  std::vector<UScriptStruct*> Structs;
  std::vector<UEnum*> Enums;
  std::vector<UDelegateSignature*> Delegates;
  std::vector<UClass**> ClassHomes;
  std::vector<UScriptStruct**> StructHomes;
  std::vector<UEnum**> EnumHomes;
  std::vector<void (*)()> Pending;
  std::vector<void (*)()> PendingSignatures;
};

inline constexpr const char* QB_PACKAGE_GAME = "/Script/Quarbelt";
inline constexpr const char* QB_PACKAGE_ENGINE = "/Script/Engine";
inline constexpr const char* QB_PACKAGE_CORE = "/Script/CoreUObject";

// ---- templates that need UClass --------------------------------------------

template <class T>
T* NewObject(UObject* Outer, UClass* Class, FName Name, EObjectFlags Flags) {
  if (!Class) Class = T::StaticClass();
  if (!Class || !Class->IsChildOf(T::StaticClass())) return nullptr;  // no class after teardown
  return static_cast<T*>(StaticConstructObject(Class, Outer, Name, Flags));
}

template <class T>
T* Cast(UObject* Obj) {
  if (!Obj) return nullptr;
  if constexpr (std::is_base_of_v<UObject, T>) {
    return Obj->IsA(T::StaticClass()) ? static_cast<T*>(Obj) : nullptr;
  } else {
    return dynamic_cast<T*>(Obj);  // interfaces
  }
}
template <class T>
const T* Cast(const UObject* Obj) {
  return Cast<T>(const_cast<UObject*>(Obj));
}

template <class T>
T* GetMutableDefault() {
  UClass* C = T::StaticClass();  // null after teardown
  return C ? C->template GetDefaultObject<T>() : nullptr;
}
template <class T>
const T* GetDefault() {
  return GetMutableDefault<T>();
}

// A class reference restricted to subclasses of T.
template <class T>
class TSubclassOf {
 public:
  TSubclassOf() = default;
  TSubclassOf(std::nullptr_t) {}
  TSubclassOf(UClass* C) : Class(C && C->IsChildOf(T::StaticClass()) ? C : nullptr) {}
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
  TSubclassOf(const TSubclassOf<U>& O) : Class(O.Get()) {}
  UClass* Get() const { return Class; }
  operator UClass*() const { return Class; }
  UClass* operator->() const { return Class; }
  explicit operator bool() const { return Class != nullptr; }
  T* GetDefaultObject() const { return Class ? Class->template GetDefaultObject<T>() : nullptr; }
  friend bool operator==(const TSubclassOf& a, const TSubclassOf& b) { return a.Class == b.Class; }

 private:
  UClass* Class = nullptr;
};
