// TradeMe's regions, districts and suburbs with the portal's identifiers. The list is the
// portal's own and changes with it, so the office supplies it as a CSV file of six columns
// (Region_ID, Region_Name, District_ID, District_Name, Suburb_ID, Suburb_Name; a first line of
// column names is skipped), Windows-1252 or UTF-8, in the data folder.
#pragma once

#include "db/MemDataset.h"

#include <QString>

namespace kivo {

// <data root>/TradeMeSuburbs.csv
QString TradeMeSuburbsFile();

// Fills `into` (fields set here, ordered by Suburb_Name) from the file. False with `error` saying
// why when the file is missing or holds no usable row; a line without six fields or without a
// whole-number Suburb_ID is skipped and counted in `skipped`.
bool LoadTradeMeSuburbs(const QString &file, db::MemDataset &into, QString &error, int *skipped = nullptr);

}  // namespace kivo
