#pragma once
// Save slots: files under FPaths::SaveGameDir(), one per (slot, user). Call
// from the game thread. Every call that touches a slot first waits for the
// writes queued for it, so a load or delete always sees the latest request.
//
// File names: "<Slot>.sav" for user 0, "User<N>/<Slot>.sav" for user N, so
// no slot name can collide with another user's file. A file whose bytes are
// not a usable save (corrupt, foreign, too large, or from a newer format) is
// moved aside to "<Slot>.sav.corrupt-<n>" so that the next save does not
// destroy it. A file that is there but cannot be read (an error reading it,
// or a folder, pipe or device in its place) is left alone and the slot is
// held: saves to it are refused until a load reads it again or it is gone.
// A file with fields this build does not know loads; those fields stay with
// the loaded object (USaveGame::CarryUnknownFieldsFrom hands them to a new
// one) and are written back by its next save, and when some cannot be (they
// sit inside a list) a copy of the file is kept as "<Slot>.sav.kept-<n>".
// The first call that touches a save folder in a run removes the temporary
// files that saves killed mid-write left there.
#include <filesystem>
#include <string>

#include "engine/core/Delegate.h"
#include "engine/save/SaveGame.h"

using FAsyncSaveGameToSlotDelegate = TDelegate<void(const std::string& SlotName, const int32 UserIndex, bool bSuccess)>;

class FSaveGameSystem {
 public:
  // A new, empty save of Class; null (with a warning) for a class that is
  // missing, abstract or not a USaveGame.
  static USaveGame* CreateSaveGameObject(UClass* Class);

  // Writes and waits for the file to be in place.
  static bool SaveGameToSlot(USaveGame* SaveGameObject, const std::string& SlotName, int32 UserIndex);

  // The object is captured now (later changes do not reach the file) and
  // written on the writer thread. Completion runs on the game thread from
  // FGameThread::Pump, never from inside this call, and is skipped when the
  // object it is bound to is gone. When newer data for the slot arrives
  // before this request was written, only the newer data is written and this
  // request reports that write's result.
  static void AsyncSaveGameToSlot(USaveGame* SaveGameObject, const std::string& SlotName, int32 UserIndex,
                                  FAsyncSaveGameToSlotDelegate Completion = {});

  // Null when there is no such save or it cannot be loaded (then it is moved
  // aside or the slot held, see above). Missing fields keep the class defaults.
  static USaveGame* LoadGameFromSlot(const std::string& SlotName, int32 UserIndex);
  // True while the slot's file could not be read at its last load.
  static bool IsSlotHeld(const std::string& SlotName, int32 UserIndex);

  static bool DoesSaveGameExist(const std::string& SlotName, int32 UserIndex);
  static bool DeleteGameInSlot(const std::string& SlotName, int32 UserIndex);

  // Waits for every queued write, then pumps the game-thread queue so their
  // completions run. For shutdown and tests.
  static void Flush();

  // The file of a slot, or empty (with an error logged) for a slot name that
  // is not a safe file name or a negative user index.
  static std::filesystem::path GetSlotFilePath(const std::string& SlotName, int32 UserIndex);
  // Why a slot name is refused, or empty when it is fine.
  static std::string CheckSlotName(const std::string& SlotName);

  static constexpr size_t MaxSlotNameBytes = 100;
};
