// The contract fill over the report data module.
#include "contractform/ContractFill.h"

#include "common/ShippedFiles.h"
#include "common/Useful.h"
#include "common/Windows1252.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/StdCalcFields.h"
#include "data/documents/ExportReportData.h"
#include "data/documents/RptDS.h"
#include "db/Dataset.h"
#include "db/Field.h"

#include <QFile>
#include <QLocale>

namespace kivo {

namespace {

// Key that FillSolicitorBlock locates the solicitor by; the listing's "Solictior" and the
// contact's "Sol" fields both hold values of it.
const QString kLinkCodeField = QStringLiteral("LinkCode");

// A field the dataset lacks reads as empty text here, so the fills built on this carry on when a
// column is absent.
QString fieldText(db::Dataset &ds, const QString &name) {
  return ds.hasField(name) ? ds.field(name).asString() : QString();
}

// The text a mapped field gives: memos and other blobs whole, other fields as shown.
QString mappedFieldText(db::Dataset &ds, const QString &name) {
  // Blob bytes are decoded as 8-bit text, because their content is to land in the contract as
  // words; other types keep the string the field itself gives.
  const db::Field field = ds.field(name);
  switch (field.type()) {
  case db::FieldType::Graphic:
  case db::FieldType::Binary: return decode8BitText(field.asBytes());
  default: return field.asString();
  }
}

// Writes every object of that name, when the form has one.
void setIfPresent(TWPForm &form, const QString &name, const QString &text) { form.SetTextOf(name, text); }

// Data names of the separate objects that together replace one solicitor block. The initialisers
// below are positional, so a reordered member would send, say, the fax number into the phone
// object.
struct SolicitorParts {
  const char *firm, *address, *name, *phone, *fax, *poBox, *dx, *phones, *addressLines;
};
constexpr SolicitorParts kVendorSolParts{"VendorSolFirm",
                                         "VendorSolAddress",
                                         "VendorSolName",
                                         "VendorSolPhone",
                                         "VendorSolFax",
                                         "VendorSolPOBOX",
                                         "VendorSolDX",
                                         "VendorSolFullPhoneMultiLine",
                                         "VendorSolAddressMultiLine"};
// These names start with "BuyerSol", while the block they stand in for is asked for as
// "PurchaserSol"; FillSolicitorBlock makes that link.
constexpr SolicitorParts kBuyerSolParts{"BuyerSolFirm",
                                        "BuyerSolAddress",
                                        "BuyerSolName",
                                        "BuyerSolPhone",
                                        "BuyerSolFax",
                                        "BuyerSolPOBOX",
                                        "BuyerSolDX",
                                        "BuyerSolFullPhoneMultiLine",
                                        "BuyerSolAddressMultiLine"};

}  // namespace

QString ContractFieldMapFile() {
  const QString shipped = ShippedDataFolder();
  if (shipped.isEmpty())
    return {};
  // An empty result may be passed straight on: LoadContractFieldMap turns it into an error that
  // names the expected file.
  return FindEntryNoCase(shipped, QString::fromLatin1(kContractFieldMapName), false);
}

// Normalises each line to "name=value" without blanks around either part, which
// ContractFieldMapValue relies on when it compares names without trimming. `error` is written only
// on failure, so a caller should pass in an empty string to tell the two outcomes apart.
QStringList LoadContractFieldMap(const QString &fileName, QString *error) {
  QFile file(fileName);
  if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    if (error)
      *error = QStringLiteral("Cannot open file \"%1\". %2")
                   .arg(fileName.isEmpty() ? QString::fromLatin1(kContractFieldMapName) : fileName,
                        fileName.isEmpty() ? QStringLiteral("The file does not exist.") : file.errorString());
    return {};
  }
  QStringList map;
  const QString text = decodeWindows1252(file.readAll());
  for (QString line : text.split(QLatin1Char('\n'))) {
    // Trimming also removes the CR that splitting at LF leaves behind: "Area = Prop.Area\r" is
    // stored as "Area=Prop.Area".
    line = line.trimmed();
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Zero is rejected as well as -1, since a line starting with "=" has no object name. Only the
    // first "=" separates, so the value may contain more of them.
    if (eq <= 0)
      continue;
    map << line.left(eq).trimmed() + QLatin1Char('=') + line.mid(eq + 1).trimmed();
  }
  return map;
}

// A name mapped to nothing ("X=") gives the same empty result as a name that is absent, so
// FillObject goes on to its built-in rules in both cases.
QString ContractFieldMapValue(const QStringList &map, const QString &dataName) {
  for (const QString &line : map) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq > 0 && QStringView(line).left(eq).compare(dataName, Qt::CaseInsensitive) == 0)
      return line.mid(eq + 1);
  }
  return {};
}

// With chattels "RH,DW", the mark for "DW" stays unchecked and the one for "WD" is checked, that
// is, struck out. The search is a case-sensitive substring test.
bool ChattelMarkChecked(const QString &code, const QString &chattels) { return !chattels.contains(code); }

bool TenureMarkChecked(const QString &value, const QString &tenure) { return value != tenure; }

// Names come out in the order of the table, whatever the order of the codes: "DW,RH" with extra
// "Heat pump" gives "Range Hood,Dishwasher, Heat pump".
QString ExtraChattelsText(const QString &chattels, const QString &extra) {
  static const std::pair<const char *, const char *> names[] = {
      {"RH", "Range Hood"}, {"DW", "Dishwasher"}, {"WD", "Waste Disposal"}, {"WMT", "Washing Machine Taps"}};
  QStringList found;
  for (const auto &[code, name] : names)
    if (chattels.contains(QLatin1String(code)))
      found << QString::fromLatin1(name);
  if (found.isEmpty())
    return extra;
  QString text = found.join(QLatin1Char(','));
  if (!extra.trimmed().isEmpty())
    text += QStringLiteral(", ") + extra;
  return text;
}

QString SolicitorBlockText(db::Dataset &sol) {
  const QString crlf = QStringLiteral("\r\n");
  const QString lines = fieldText(sol, QStringLiteral("Add1")) + crlf + fieldText(sol, QStringLiteral("Add2")) + crlf +
                        fieldText(sol, QStringLiteral("Add3"));
  // Trimming the joined lines drops empty ones at either end, so a solicitor with only Add2 gets a
  // single address line. An empty Add2 between two filled lines stays as a blank line.
  const QString address = lines.trimmed();
  return fieldText(sol, QStringLiteral("FullName")) + QStringLiteral(" of ") +
         fieldText(sol, QStringLiteral("Company")) + crlf + address + crlf + QStringLiteral("Phone: ") +
         GetPhoneNoFromType(sol, QStringLiteral("W")) + QStringLiteral(", Fax: ") +
         GetPhoneNoFromType(sol, QStringLiteral("F"));
}

TContractFill::TContractFill(TReportDS &report, QStringList fieldMap) : m_report(report), m_map(std::move(fieldMap)) {}

// Several objects may share a data name and each is emptied by fillMapped, but the name is
// reported once, compared without regard to case.
void TContractFill::problem(const QString &object, const QString &line) {
  if (m_problemNames.contains(object, Qt::CaseInsensitive))
    return;
  m_problemNames << object;
  m_problems << object + QStringLiteral(": ") + line;
}

// Splits the mapping at its first dot into dataset and field. Either one being unknown empties the
// object and records a problem, so stale template text cannot pass for listing data.
void TContractFill::fillMapped(TWPForm &form, TWPFObject &object, const QString &mapping) {
  (void)form;
  const qsizetype dot = mapping.indexOf(QLatin1Char('.'));
  // A mapping without a dot is taken as a dataset name with no field, and ends up in one of the
  // two problem branches below.
  const QString setName = dot < 0 ? mapping : mapping.left(dot);
  const QString fieldName = dot < 0 ? QString() : mapping.mid(dot + 1);
  const QString line = object.dataName + QLatin1Char('=') + mapping;
  db::Dataset *ds = ReportDatasetByName(m_report, setName);
  if (!ds) {
    object.text.clear();
    problem(object.dataName, line + QStringLiteral(" (there is no table \"%1\")").arg(setName));
    return;
  }
  if (fieldName.isEmpty() || !ds->hasField(fieldName)) {
    object.text.clear();
    problem(object.dataName, line + QStringLiteral(" (table \"%1\" has no field \"%2\")").arg(setName, fieldName));
    return;
  }
  // A closed or empty dataset is not a problem, just a blank: the map is right, but there is no
  // row to read.
  QString text = ds->isActive() && !ds->isEmpty() ? mappedFieldText(*ds, fieldName) : QString();
  // The unit and the wording belong to the object named "Area", not to the field it is mapped to:
  // "650" becomes "650m² more or less".
  if (object.dataName.compare(QLatin1String("Area"), Qt::CaseInsensitive) == 0)
    text += QStringLiteral("m\u00B2 more or less");
  object.text = text;
}

// Tries the field map first, so a map line overrides the built-in rules for the same name. Then
// come dotted mark names, then the fixed names. An object that matches nothing keeps the content
// its template gave it.
void TContractFill::FillObject(TWPForm &form, TWPFObject &object) {
  const QString &name = object.dataName;
  if (name.isEmpty())
    return;
  const QString mapping = ContractFieldMapValue(m_map, name);
  if (!mapping.isEmpty()) {
    fillMapped(form, object, mapping);
    return;
  }
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) {
    const QString head = name.left(dot), rest = name.mid(dot + 1);
    // SetChecked is used rather than setting the flag directly, so that checking a mark also
    // unchecks the rest of its group.
    if (head.compare(QLatin1String("Chattel"), Qt::CaseInsensitive) == 0)
      form.SetChecked(object, ChattelMarkChecked(rest, fieldText(m_report.Listings, QStringLiteral("Chattels"))));
    else if (head.compare(QLatin1String("Tenure"), Qt::CaseInsensitive) == 0)
      form.SetChecked(object, TenureMarkChecked(rest, fieldText(m_report.Prop, QStringLiteral("Tenure"))));
    // Dotted names end here even when the head is neither of the two, leaving the object as it
    // was.
    return;
  }
  if (name.compare(QLatin1String("VendorSol"), Qt::CaseInsensitive) == 0) {
    FillSolicitorBlock(form, QStringLiteral("VendorSol"), fieldText(m_report.Listings, QStringLiteral("Solictior")));
  } else if (name.compare(QLatin1String("ExtraChattels"), Qt::CaseInsensitive) == 0) {
    object.text = ExtraChattelsText(fieldText(m_report.Listings, QStringLiteral("Chattels")),
                                    fieldText(m_report.Listings, QStringLiteral("ChattelsExtra")));
  } else if (name.compare(QLatin1String("AuctionInfo"), Qt::CaseInsensitive) == 0) {
    const QDate date = m_report.Listings.field(QStringLiteral("AuctionDate")).asDate();
    form.SetTextOf(QStringLiteral("AuctionInfo"),
                   fieldText(m_report.Listings, QStringLiteral("AuctionDetails")) + QStringLiteral(" on ") +
                       (date.isValid() ? QLocale().toString(date, QLocale::LongFormat) : QString()));
  }
}

// Borrows the form's refresh event for one pass and puts the earlier handler back, because the
// lambda holds `this` and must not stay in a form that may outlive the fill.
void TContractFill::FillNewContract(TWPForm &form) {
  auto previous = form.OnRefreshData;
  form.OnRefreshData = [this](TWPForm &f, TWPFObject &o) { FillObject(f, o); };
  form.RefreshAllData();
  form.OnRefreshData = previous;
  // Needed for templates that carry only the parts, such as "VendorSolFirm": no object is then
  // called "VendorSol", so the pass above never reaches the solicitor rule. Running last, it also
  // has the final say over a "VendorSol" object.
  FillSolicitorBlock(form, QStringLiteral("VendorSol"), fieldText(m_report.Listings, QStringLiteral("Solictior")));
}

// Writes either the one block object or, when the form has none of that name, the separate parts.
// Locating moves the report's Sol dataset, and the texts are read from the row it then stands on.
void TContractFill::FillSolicitorBlock(TWPForm &form, const QString &blockName, const QString &linkCode) {
  db::Dataset &sol = m_report.Sol;
  if (!sol.isActive())
    sol.open();
  // An empty link code is never looked up, so it cannot match a solicitor whose own code is blank.
  const bool found = !linkCode.isEmpty() && sol.locate(kLinkCodeField, linkCode);
  const auto value = [&](const QString &text) { return found ? text : QString(); };
  if (form.HasObject(blockName)) {
    form.SetTextOf(blockName, value(found ? SolicitorBlockText(sol) : QString()));
    return;
  }
  const SolicitorParts *parts =
      blockName.compare(QLatin1String("VendorSol"), Qt::CaseInsensitive) == 0      ? &kVendorSolParts
      : blockName.compare(QLatin1String("PurchaserSol"), Qt::CaseInsensitive) == 0 ? &kBuyerSolParts
                                                                                   : nullptr;
  // Part names exist for the vendor and the purchaser only; another block, such as "LessorSol", is
  // filled solely through an object of that name.
  if (!parts)
    return;
  const auto part = [&](const char *object, const QString &text) {
    setIfPresent(form, QString::fromLatin1(object), value(text));
  };
  // Clears all nine parts and returns before any field is read, so nothing is taken from whatever
  // row Sol happens to be on, and no details of an earlier solicitor remain.
  if (!found) {
    for (const char *object : {parts->firm, parts->address, parts->name, parts->phone, parts->fax, parts->poBox,
                               parts->dx, parts->phones, parts->addressLines})
      part(object, QString());
    return;
  }
  part(parts->firm, fieldText(sol, QStringLiteral("Company")));
  part(parts->address, fieldText(sol, QStringLiteral("Add1")) + QStringLiteral(", ") +
                           fieldText(sol, QStringLiteral("Add2")) + QStringLiteral(", ") +
                           fieldText(sol, QStringLiteral("Add3")));
  part(parts->name, fieldText(sol, QStringLiteral("FullName")));
  part(parts->phone, GetPhoneNoFromType(sol, QStringLiteral("W")));
  part(parts->fax, GetPhoneNoFromType(sol, QStringLiteral("F")));
  // No source field is read for the PO box and DX parts; they are blanked even when the solicitor
  // is found.
  part(parts->poBox, QString());
  part(parts->dx, QString());
  part(parts->phones, fieldText(sol, QStringLiteral("FullPhoneMultiLine")));
  part(parts->addressLines, fieldText(sol, QStringLiteral("AddressMultiLine")));
}

// Reads the row the dataset already stands on, so the caller must position it first, as
// FillPurchaser does.
void TContractFill::FillPurchaserFrom(TWPForm &form, db::Dataset &contact) {
  const QString legal = fieldText(contact, QStringLiteral("LegalName"));
  // The legal name takes precedence for the contract; the full name serves only when it is empty.
  const QString name = legal.isEmpty() ? fieldText(contact, QStringLiteral("FullName")) : legal;
  setIfPresent(form, QStringLiteral("BuyerName"), name);
  setIfPresent(form, QStringLiteral("BuyerName2"), name);
  setIfPresent(form, QStringLiteral("BuyerPhBus"), GetPhoneNoFromType(contact, QStringLiteral("W")));
  setIfPresent(form, QStringLiteral("BuyerPhPvt"), GetPhoneNoFromType(contact, QStringLiteral("H")));
  setIfPresent(form, QStringLiteral("BuyerFullPhoneMultiLine"),
               fieldText(contact, QStringLiteral("FullPhoneMultiLine")));
  setIfPresent(form, QStringLiteral("BuyerAddressMultiLine"), fieldText(contact, QStringLiteral("AddressMultiLine")));
  const QString sol = fieldText(contact, QStringLiteral("Sol"));
  // A contact without a solicitor leaves the purchaser's block as it stands rather than clearing
  // it.
  if (!sol.isEmpty())
    FillSolicitorBlock(form, QStringLiteral("PurchaserSol"), sol);
}

// The global module has to be created before its contact table is touched. The table is shared,
// and a successful lookup leaves it on the purchaser's row.
bool TContractFill::FillPurchaser(TWPForm &form, int contactCode) {
  Create_dmKivoGlobal();
  db::Table &contacts = dmKivoGlobal()->tContact;
  if (!contacts.isActive())
    contacts.open();
  if (!contacts.locate(QStringLiteral("Code"), contactCode))
    return false;
  FillPurchaserFrom(form, contacts);
  return true;
}

QString TContractFill::ProblemsMessage() const {
  if (m_problems.isEmpty())
    return {};
  // The file name is inserted before the problem lines are appended, so a "%1" within a map line
  // is not taken for a placeholder.
  return QStringLiteral(
             "These contract fields could not be filled and were left empty; the field map "
             "\"%1\" names something that does not exist:\n\n")
             .arg(QString::fromLatin1(kContractFieldMapName)) +
         m_problems.join(QLatin1Char('\n'));
}

}  // namespace kivo
