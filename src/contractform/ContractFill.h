// Filling a contract form from the listing the report data module stands on: the field map, the
// chattel and tenure marks, the solicitors' blocks, the chattels text, the auction and the
// purchaser.
//
//   TContractFill fill(*ReportDS(), LoadContractFieldMap(ContractFieldMapFile(), &error));
//   fill.FillNewContract(form);                   // every named object, then "VendorSol"
//   if (!fill.Problems().isEmpty())
//     Dialogs::warning(fill.ProblemsMessage());   // once, listing each object and map line
//
// A map line naming a dataset or field the module lacks leaves its object empty and is reported;
// no error text ever becomes part of the contract.
#pragma once

#include "contractform/ContractForm.h"

#include <QString>
#include <QStringList>

namespace kivo {

namespace db {
class Dataset;
}
class TReportDS;

// The field map's file name, looked up in the shipped files.
constexpr const char *kContractFieldMapName = "ContractPrintingFields.txt";
// The shipped field map (found without regard to case), or empty when none is shipped.
QString ContractFieldMapFile();

// The map's lines, "object=Dataset.Field", read as Windows-1252; blank lines and lines without
// "=" are left out. A file that cannot be read gives an empty map and `error`.
QStringList LoadContractFieldMap(const QString &fileName, QString *error = nullptr);
// The value of the first line whose name equals `dataName` without regard to case; empty when none.
QString ContractFieldMapValue(const QStringList &map, const QString &dataName);

// "Chattel.<code>": checked (struck out) when the code occurs nowhere in the listing's chattels.
bool ChattelMarkChecked(const QString &code, const QString &chattels);
// "Tenure.<value>": checked (struck out) when the value is not exactly the property's tenure.
bool TenureMarkChecked(const QString &value, const QString &tenure);
// The chattel names of the codes found in `chattels`, joined by ","; then ", " and the extra
// chattels when they are not blank. Without names, the extra chattels alone.
QString ExtraChattelsText(const QString &chattels, const QString &extra);
// A solicitor's block from the current row of a contact dataset: name " of " firm, the address
// lines, "Phone: " the work numbers ", Fax: " the fax numbers, lines ending CR LF.
QString SolicitorBlockText(db::Dataset &solicitor);

class TContractFill {
public:
  TContractFill(TReportDS &report, QStringList fieldMap);

  // What the form's refresh-data event does for one object with a data name.
  void FillObject(TWPForm &form, TWPFObject &object);
  // A template just opened for completion: every named object, then the vendor's solicitor.
  void FillNewContract(TWPForm &form);
  // The block "VendorSol", "PurchaserSol" or "LessorSol" (or its parts) of the solicitor with
  // that link code; not found: all empty.
  void FillSolicitorBlock(TWPForm &form, const QString &blockName, const QString &linkCode);
  // The purchaser from the contact table's current row; then its solicitor's block when it names
  // one.
  void FillPurchaserFrom(TWPForm &form, db::Dataset &contact);
  // The same for the contact of that code in the global data module's contact table; false when
  // there is none (nothing changes).
  bool FillPurchaser(TWPForm &form, int contactCode);

  // One line per object that could not be filled through the map: its name and the map line,
  // with what is missing. Each object name once, in the order met.
  const QStringList &Problems() const { return m_problems; }
  // The one warning that lists them.
  QString ProblemsMessage() const;
  void ClearProblems() { m_problems.clear(); }

private:
  void fillMapped(TWPForm &form, TWPFObject &object, const QString &mapping);
  void problem(const QString &object, const QString &line);

  TReportDS &m_report;
  QStringList m_map;
  QStringList m_problems;
  QStringList m_problemNames;
};

}  // namespace kivo
