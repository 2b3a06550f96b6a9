#pragma once
// Base of every save game. Game code subclasses it and declares the saved
// members with C.Property(...); FSaveGameSystem writes all reflected
// properties except CPF_Transient ones, by name.
#include <string>
#include <vector>

#include "engine/core/ClassBuilder.h"

// A value read from a save that this build does not know (written by a newer
// build), kept so the next save of the object writes it back where it was.
// Path is the chain of keys under "properties", the last one being the field.
struct FSaveGameCarriedField {
  std::vector<std::string> Path;
  nlohmann::json Value;
};

class USaveGame : public UObject {
 public:
  QB_CLASS(USaveGame, UObject)

  // Takes over the fields Loaded read from its file without knowing them, so
  // a fresh object written in its place keeps them too.
  void CarryUnknownFieldsFrom(const USaveGame& Loaded) { CarriedFields = Loaded.CarriedFields; }

 private:
  friend class FSaveGameSerializer;
  std::vector<FSaveGameCarriedField> CarriedFields;
};
