#pragma once
// A table of rows of one struct type, keyed by row name (ignoring case), kept
// in authoring order. The table owns its rows' memory.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/CoreMinimal.h"
#include "engine/assets/TableRowBase.h"

class UDataTable : public UObject {
 public:
  QB_CLASS(UDataTable, UObject)
  ~UDataTable() override;

  UScriptStruct* GetRowStruct() const { return RowStruct; }
  // Changing the row struct empties the table.
  void SetRowStruct(UScriptStruct* Struct);

  std::vector<FName> GetRowNames() const;
  int32 GetNumRows() const { return int32(Rows.size()); }
  bool HasRow(FName RowName) const { return Index.count(RowName) != 0; }

  // The row, or null: with a warning when it is missing (if asked) or when T
  // is not the table's row struct or one of its supers.
  template <class T>
  T* FindRow(FName RowName, const std::string& ContextString, bool bWarnIfRowMissing = true) const {
    if (!CheckRowType(T::StaticStruct(), ContextString)) return nullptr;
    void* Row = FindRowUnchecked(RowName);
    if (!Row && bWarnIfRowMissing) WarnMissingRow(RowName, ContextString);
    return static_cast<T*>(Row);
  }

  // Every row in authoring order; nothing (and a warning) when T does not fit.
  template <class T>
  void GetAllRows(const std::string& ContextString, std::vector<T*>& OutRows) const {
    OutRows.clear();
    if (!CheckRowType(T::StaticStruct(), ContextString)) return;
    OutRows.reserve(Rows.size());
    for (const auto& R : Rows) OutRows.push_back(static_cast<T*>(R.second));
  }

  // The row's memory as the row struct, or null. No type check.
  void* FindRowUnchecked(FName RowName) const;

  // Adds a row of default values; null (and a warning) when the name is taken,
  // is None or the table has no row struct.
  void* AddDefaultRow(FName RowName);
  bool RemoveRow(FName RowName);
  void EmptyTable();

  // Adds rows from an array of objects {"Name": "row", field: value, ...}.
  // A row that is not such an object, has no name or repeats a name is
  // skipped; a bad field is reported and keeps its default. Problems are
  // logged naming Source. Returns how many rows were added.
  int32 AddRowsFromJson(const nlohmann::json& RowArray, const std::string& Source);

 private:
  bool CheckRowType(const UScriptStruct* Wanted, const std::string& Context) const;
  void WarnMissingRow(FName RowName, const std::string& Context) const;

  UScriptStruct* RowStruct = nullptr;
  std::vector<std::pair<FName, void*>> Rows;
  std::unordered_map<FName, size_t> Index;
};
