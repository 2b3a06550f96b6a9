#pragma once
// The shape shared by the resource and consumable catalogues: a table of rows
// {Id, soft asset reference}, read afresh on every query. Ids go out in lower
// case and are matched ignoring case; the first matching row wins.
#include <string>
#include <vector>

#include "engine/assets/DataTable.h"

namespace IdCatalogue {
template <class Row>
std::vector<Row*> Rows(const TObjectPtr<UDataTable>& Table) {
  std::vector<Row*> Out;
  if (UDataTable* T = GetValid(Table)) T->GetAllRows<Row>("", Out);
  return Out;
}

template <class Row>
std::vector<std::string> Ids(const TObjectPtr<UDataTable>& Table) {
  std::vector<std::string> Out;
  for (Row* R : Rows<Row>(Table)) Out.push_back(qb::ToLower(R->Id));
  return Out;
}

template <class Row, class Asset, class Ref>
std::vector<Asset*> Assets(const TObjectPtr<UDataTable>& Table, Ref Row::*Member) {
  std::vector<Asset*> Out;
  for (Row* R : Rows<Row>(Table)) Out.push_back(Cast<Asset>((R->*Member).LoadSynchronous()));
  return Out;
}

template <class Row, class Asset, class Ref>
Asset* ById(const TObjectPtr<UDataTable>& Table, Ref Row::*Member, const std::string& Id) {
  for (Row* R : Rows<Row>(Table))
    if (qb::EqualsIgnoreCase(R->Id, Id)) return Cast<Asset>((R->*Member).LoadSynchronous());
  return nullptr;
}

template <class Row, class Asset, class Ref>
std::string IdOf(const TObjectPtr<UDataTable>& Table, Ref Row::*Member, const Asset* A) {
  if (!A) return {};
  for (Row* R : Rows<Row>(Table))
    if ((R->*Member).LoadSynchronous() == A) return qb::ToLower(R->Id);
  return {};
}
}  // namespace IdCatalogue
