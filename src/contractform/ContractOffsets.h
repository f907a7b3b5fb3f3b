// The printing offsets of contract templates: each template names its settings file in its options
// ("SettingsFile=Auction.INI"); the templates folder keeps one offsets file per settings name, which
// several templates may share.
//
//   QString warning;
//   const QString name = ContractSettingsName(form, &warning);     // "auction.ini", or "Default"
//   const QString file = ContractOffsetsFile(templatesDir, name);  // ".../Templates/Auction.ini"
//   ContractOffsets o = ReadContractOffsets(file);                 // [offset] x, y in mm
//   WriteContractOffsets(file, {3.5, -2.0});
#pragma once

#include "contractform/ContractForm.h"

#include <QString>

namespace kivo {

struct ContractOffsets {
  double x = 0;  // millimetres, positive to the right
  double y = 0;  // millimetres, positive down
};

// The template's settings name: its "SettingsFile" option lower-cased, or "Default" when there is
// none. A value that is not one plain file name (a folder separator, "..", a drive) is refused:
// "Default", and `warning` (when given) says why, since templates come from elsewhere.
QString ContractSettingsName(const TWPForm &form, QString *warning = nullptr);
// The offsets file of a settings name in the templates folder: the name's own extension replaced
// by ".ini", an existing file found without regard to case.
QString ContractOffsetsFile(const QString &templatesDir, const QString &settingsName);
// Section "offset", keys "x" and "y" (any case); 0 for what is missing or not a number. A decimal
// comma written by a copy in another locale is read too.
ContractOffsets ReadContractOffsets(const QString &fileName);
// Writes both with a decimal point whatever the locale; false with `error` when that fails.
bool WriteContractOffsets(const QString &fileName, const ContractOffsets &offsets, QString *error = nullptr);

}  // namespace kivo
