/*
 * Keeps rows as raw memory that the row struct creates and deletes. Rows holds them in order and
 * Index maps each name to its position there, so the two must change together. The row struct has
 * to be set before rows can be added; rows from JSON are made by AddDefaultRow and then filled in
 * by the struct.
 */
#include "engine/assets/DataTable.h"

#include <nlohmann/json.hpp>

#include "engine/core/InputLimits.h"

using nlohmann::json;

// Rows holds plain pointers, so destroying the vector alone would leak their memory.
UDataTable::~UDataTable() { EmptyTable(); }

void UDataTable::SetRowStruct(UScriptStruct* Struct) {
  // Setting the same struct again keeps the rows.
  if (Struct == RowStruct) return;
  EmptyTable();  // rows are freed by the struct that made them
  RowStruct = Struct;
}

std::vector<FName> UDataTable::GetRowNames() const {
  std::vector<FName> Out;
  Out.reserve(Rows.size());
  for (const auto& R : Rows) Out.push_back(R.first);
  return Out;
}

// The pointer stays good while other rows come and go, since only the vector of pointers shifts;
// it ends with RemoveRow of this row or EmptyTable.
void* UDataTable::FindRowUnchecked(FName RowName) const {
  auto it = Index.find(RowName);
  return it == Index.end() ? nullptr : Rows[it->second].second;
}

void* UDataTable::AddDefaultRow(FName RowName) {
  if (!RowStruct) {
    QB_LOG(Content, Warning, "{}: cannot add row '{}', the table has no row struct", GetPathName(), RowName.ToString());
    return nullptr;
  }
  if (RowName.IsNone() || HasRow(RowName)) {
    QB_LOG(Content, Warning, "{}: cannot add row '{}', {}", GetPathName(), RowName.ToString(),
           RowName.IsNone() ? "a row needs a name" : "the name is taken");
    return nullptr;
  }
  void* Mem = RowStruct->New();
  // Taken before the append, the size is the new row's position: the third row gets 2.
  Index.emplace(RowName, Rows.size());
  Rows.emplace_back(RowName, Mem);
  return Mem;
}

bool UDataTable::RemoveRow(FName RowName) {
  auto it = Index.find(RowName);
  if (it == Index.end()) return false;
  size_t At = it->second;
  RowStruct->Delete(Rows[At].second);
  Rows.erase(Rows.begin() + ptrdiff_t(At));
  Index.erase(it);
  // Later rows have moved down by one. Removing B from A, B, C turns C's index from 2 into 1;
  // without this, lookups would return the wrong row.
  for (auto& [Name, I] : Index)
    if (I > At) --I;
  return true;
}

void UDataTable::EmptyTable() {
  // Without a row struct there are no rows to free, as AddDefaultRow refuses to make any.
  if (RowStruct)
    for (auto& R : Rows) RowStruct->Delete(R.second);
  Rows.clear();
  Index.clear();
}

int32 UDataTable::AddRowsFromJson(const json& RowArray, const std::string& Source) {
  if (!RowStruct) {
    QB_LOG(Content, Warning, "{}: the table has no row struct; no rows read", Source);
    return 0;
  }
  if (!RowArray.is_array()) {
    QB_LOG(Content, Warning, "{}: \"rows\" must be an array of row objects; no rows read", Source);
    return 0;
  }
  int32 Added = 0;
  for (size_t i = 0; i < RowArray.size(); ++i) {
    const json& Row = RowArray[i];
    if (!Row.is_object()) {
      QB_LOG(Content, Warning, "{}: row #{} is not an object; skipped", Source, i);
      continue;
    }
    auto NameIt = Row.end();
    // The key matches in any case, so "name" works too. If several spellings are present, the last
    // one visited is used.
    for (auto it = Row.begin(); it != Row.end(); ++it)
      if (qb::EqualsIgnoreCase(it.key(), "Name")) NameIt = it;
    if (NameIt == Row.end() || !NameIt->is_string() || FName(NameIt->get<std::string>()).IsNone()) {
      QB_LOG(Content, Warning, "{}: row #{} has no \"Name\" string; skipped", Source, i);
      continue;
    }
    const std::string Name = NameIt->get<std::string>();
    // Checked here as well as in AddDefaultRow so that the warning can give the source and row
    // number.
    if (HasRow(FName(Name))) {
      QB_LOG(Content, Warning, "{}: row #{} repeats the row name '{}'; keeping the first", Source, i,
             qb::Excerpt(Name));
      continue;
    }
    // A copy, because the input is const. The name key is taken out so that FromJson gets only
    // field values.
    json Fields = Row;
    Fields.erase(NameIt.key());
    // The checks above cover each case that AddDefaultRow refuses.
    void* Mem = AddDefaultRow(FName(Name));
    std::vector<std::string> Errors;
    RowStruct->FromJson(Mem, Fields, FValueReadContext{Source + ": row '" + qb::Excerpt(Name) + "'", &Errors});
    for (const auto& E : Errors) QB_LOG(Content, Warning, "{}", E);
    // A row with bad fields still counts as added.
    ++Added;
  }
  return Added;
}

// Guards the casts from void* in FindRow and GetAllRows.
bool UDataTable::CheckRowType(const UScriptStruct* Wanted, const std::string& Context) const {
  if (RowStruct && Wanted && RowStruct->IsChildOf(Wanted)) return true;
  QB_LOG(Content, Warning, "{}: table {} holds rows of {}, which are not {}", Context, GetPathName(),
         RowStruct ? RowStruct->GetCppName() : std::string("no struct"), Wanted ? Wanted->GetCppName() : "?");
  return false;
}

void UDataTable::WarnMissingRow(FName RowName, const std::string& Context) const {
  QB_LOG(Content, Warning, "{}: no row '{}' in table {}", Context, RowName.ToString(), GetPathName());
}

QB_IMPLEMENT_CLASS(UDataTable, QB_PACKAGE_ENGINE, CLASS_None) {}
