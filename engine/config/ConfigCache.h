#pragma once
// The named configs of the game ("Game", "Input", "Engine", ...). Config Name is
// read, on first use, from <ContentDir>/Config/Default<Name>.ini and then the
// user's <UserDir>/Config/<Name>.ini on top of it (the user's line wins).
//
// Objects of config classes (CLASS_Config, here or in a super) read their
// CPF_Config properties from the class's section; see LoadConfig. Once
// InstallDefaultObjectHook has run, a config class's default object is filled
// from config when it is first made, so GetDefault<T>() reads the settings.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/CoreTypes.h"
#include "engine/config/ConfigFile.h"

class UObject;
class UClass;

class FConfigCache {
 public:
  static FConfigCache& Get();

  // The config of that name, loaded on first use (an empty config when no file
  // exists). The reference holds until Reload or SetConfigDir.
  const FConfigFile& GetConfig(std::string_view ConfigName);

  // Folders to read from instead of the ones under FPaths (empty: back to
  // FPaths). Forgets everything loaded.
  void SetConfigDir(const std::filesystem::path& DefaultDir, const std::filesystem::path& UserDir = {});
  // Forgets everything loaded; the next lookup reads the files again.
  void Reload();
  std::filesystem::path GetDefaultConfigDir() const;
  std::filesystem::path GetUserConfigDir() const;

  // Lookups. A value that is there but does not read as the type is logged
  // (with file, line, section and key) and gives nullopt.
  std::optional<std::string> GetString(std::string_view Section, std::string_view Key,
                                       std::string_view ConfigName = "Game");
  std::optional<bool> GetBool(std::string_view Section, std::string_view Key, std::string_view ConfigName = "Game");
  std::optional<int32> GetInt(std::string_view Section, std::string_view Key, std::string_view ConfigName = "Game");
  std::optional<float> GetFloat(std::string_view Section, std::string_view Key, std::string_view ConfigName = "Game");
  std::vector<std::string> GetArray(std::string_view Section, std::string_view Key,
                                    std::string_view ConfigName = "Game");

  // Reads Obj's CPF_Config properties from the config named by its class. A
  // property is looked for in the section of Obj's class first, then in each
  // super's section up to the class that declares it. A missing key keeps the
  // value as it is; a bad value keeps it too and is logged. Arrays come from
  // +Key lines (or one Key=[json array]) and replace the built-in array whole.
  // Returns how many properties were set.
  int32 LoadConfig(UObject* Obj);

  // True when the class or one of its supers has CLASS_Config.
  static bool IsConfigClass(const UClass* Class);

  // Makes default objects of config classes read their config when first made.
  static void InstallDefaultObjectHook();

 private:
  std::filesystem::path DefaultDirOverride, UserDirOverride;
  std::map<std::string, std::unique_ptr<FConfigFile>, std::less<>> Configs;  // by lowered name
};
