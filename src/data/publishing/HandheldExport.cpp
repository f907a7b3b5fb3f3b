/*
 * Walks the rows of report.Tmp and lets each row's TypeID, L or S, choose between listing and sale
 * handling. For the XML, dotted names such as Prop.Street are first resolved into in-memory
 * columns, then filled from the report's datasets and serialised through one shared writer. The
 * contacts export takes its rows from a query instead, and the photo export walks the same Tmp
 * rows but writes pictures. Both walks move the Tmp cursor and read the other report datasets
 * without positioning them, so those must already stand on the record that belongs to the current
 * row.
 */
#include "data/publishing/HandheldExport.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "data/core/DataSetToXML.h"
#include "data/core/SCodeF.h"
#include "data/documents/ExportReportData.h"
#include "data/documents/RptDS.h"
#include "data/publishing/pvdExportOptions.h"
#include "db/MemDataset.h"
#include "db/Query.h"
#include "imaging/IProcessing.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kivo {

namespace handheldexport {

// Each target is committed on its own, so when the second write fails the first file is already in
// place. For "Listings.VendaraListings" the targets are that file and "Listings.xml"; a name
// ending in "xml" in any case gets no second target, as it would be the same file.
bool writeWithXmlCopy(const QString &file, const QString &xml, QString *error) {
  const QByteArray bytes = xml.toUtf8();
  QStringList targets{file};
  if (QFileInfo(file).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0)
    targets << QFileInfo(file).path() + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QStringLiteral(".xml");
  for (const QString &target : std::as_const(targets)) {
    QSaveFile out(target);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a short
    // write leaves an earlier file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
      if (error)
        *error = QStringLiteral("Could not write %1: %2").arg(target, out.errorString());
      return false;
    }
  }
  return true;
}

// Finds each value again from the column name alone, undoing the naming done in
// DefineClientFields. The split is at the first underscore: "Prop_St_No" gives dataset "Prop" and
// field "St_No". This works only while no dataset name holds an underscore itself.
void fillRow(db::MemDataset &cds, TReportDS &report) {
  cds.append();
  for (int i = 0; i < cds.fieldCount(); ++i) {
    const QString name = cds.fieldDefs().at(i).name;
    const int split = name.indexOf(QLatin1Char('_'));
    db::Dataset *source = ReportDatasetByName(report, name.left(split));
    const QString field = name.mid(split + 1);
    // An inactive or empty dataset leaves the column without a value, but the row is still posted.
    if (source && source->isActive() && !source->isEmpty() && source->hasField(field))
      cds.fieldAt(i).setValue(source->field(field).value());
  }
  cds.post();
}

// Abort (false) or Ignore (true) after a picture failed.
bool askAfterFailure(const QString &source, const QString &why) {
  return messageDlg(QStringLiteral("An Error has occured while processing photo\n%1\n%2").arg(source, why),
                    MsgType::Error, DlgButtons(Abort) | Ignore) != Abort;
}

// True also covers a failed picture that the user chose to ignore, so it does not prove that the
// target exists. False means one thing only: stop the whole export.
bool convert(const QString &source, const QString &target) {
  try {
    ConvJPGSpeicial(source, target, 240, 180, 5, fmFit, 0);
    return true;
  } catch (const std::exception &e) {
    return askAfterFailure(source, QString::fromUtf8(e.what()));
  }
}

// Property code to map picture file. No row, a blank map column and an exception all give an empty
// string, and unlike convert() nothing is asked of the user.
QString mapPicture(int property) {
  try {
    db::Query q(QStringLiteral("KIVO"));
    q.setSql(QStringLiteral("SELECT map FROM property WHERE code = :p"));
    q.setParam(QStringLiteral("p"), property);
    q.open();
    const QString map = q.eof() ? QString() : q.field(QStringLiteral("map")).asString().trimmed();
    return map.isEmpty() ? QString() : CheckForPic(map, 1, npNone);
  } catch (const std::exception &) {
    return QString();  // any failure leaves the map out
  }
}

}  // namespace handheldexport

const QStringList &HandheldListingFields() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The part before the dot is the name given to ReportDatasetByName.
  static const QStringList fields = QStringLiteral(
                                        "Listings.Ref,Listings.DisplayPrice,Listings.CurrPrice,Listings.Bedrooms,"
                                        "Listings.ListBy,Listings.Status,Listings.ListDate,Listings.TenancyComment,"
                                        "Listings.KeyDetails,Listings.ExpiryDate,Prop.St_No,Prop.Street,Prop.Suburb,"
                                        "Prop.GV,Prop.LV,Prop.FloorArea,Prop.FloorAreaUnit,Prop.LandArea,"
                                        "Prop.LandAreaUnit,Prop.Rates,AdText.Heading,AdText.Text,"
                                        "AdText.PlainTextFeatures,AdText.OtherFeatures,Vendor.Surname,Vendor.Tit_Init,"
                                        "Vendor.Greeting,Vendor.Ph1,Vendor.Ph2,Vendor.Ph3,Vendor.Fax,Vendor.Ph1Type,"
                                        "Vendor.Ph2Type,Vendor.Ph3Type,Vendor.StNo,Vendor.Street,Vendor.Add2,"
                                        "Vendor.Add3,Vendor.Email")
                                        .split(QLatin1Char(','));
  return fields;
}

const QStringList &HandheldSaleFields() {
  // Sales.Picture ties a sale to its photos: ExportHandheldPhotos names them after the Picture
  // field, whereas a listing's photos carry its Ref.
  static const QStringList fields =
      QStringLiteral(
          "Sales.Ref,Sales.SalePrice,Sales.SaleDate,Sales.SoldBy,Sales.Beds,Sales.ListPrice,"
          "Sales.ListDate,PropSales.St_No,PropSales.Street,PropSales.Suburb,PropSales.GV,PropSales.LV,"
          "PropSales.FloorArea,PropSales.FloorAreaUnit,PropSales.LandArea,PropSales.LandAreaUnit,"
          "PropSales.Rates,Sales.Picture")
          .split(QLatin1Char(','));
  return fields;
}

// Folds the engine's types into a smaller set. Only text keeps its size; the other types leave the
// definition's size at its default.
db::FieldDef FieldToDataType(const db::FieldDef &source, const QString &name) {
  using db::FieldType;
  db::FieldDef def;
  def.name = name;
  switch (source.type) {
  case FieldType::Alpha:
    def.type = FieldType::Alpha;
    def.size = source.size;
    break;
  case FieldType::Short:
  case FieldType::Long:
  case FieldType::AutoInc: def.type = FieldType::Long; break;
  case FieldType::Number:
  case FieldType::Money:
  case FieldType::BCD: def.type = FieldType::Number; break;
  case FieldType::Memo:
  case FieldType::FmtMemo: def.type = FieldType::Memo; break;
  case FieldType::Date: def.type = FieldType::Date; break;
  // A time without a date shares the date-time type, as the reduced set has no time of its own.
  case FieldType::Time:
  case FieldType::Timestamp: def.type = FieldType::Timestamp; break;
  case FieldType::Logical: def.type = FieldType::Logical; break;
  // A type not named above is carried as memo instead of being refused.
  default: def.type = FieldType::Memo; break;
  }
  return def;
}

// Unresolved names are left out, so the dataset can have fewer columns than `names`. fillRow copes
// because it goes by the column names and not by positions in the list. `errors` may be null.
void DefineClientFields(db::MemDataset &cds, TReportDS &report, const QStringList &names, QStringList *errors) {
  QList<db::FieldDef> defs;
  for (const QString &name : names) {
    const int dot = name.indexOf(QLatin1Char('.'));
    db::Dataset *ds = dot < 0 ? nullptr : ReportDatasetByName(report, name.left(dot));
    if (!ds) {
      if (errors)
        *errors << QStringLiteral("Error on %1 (No DataSet)").arg(name);
      continue;
    }
    const int index = ds->fieldIndex(name.mid(dot + 1));
    if (index < 0) {
      if (errors)
        *errors << QStringLiteral("Error on %1 (No Field)").arg(name);
      continue;
    }
    // Only the dot found above is replaced, so underscores in the field part stay:
    // "Vendor.Tit_Init" becomes "Vendor_Tit_Init".
    QString cdsName = name;
    cdsName[dot] = QLatin1Char('_');
    defs << FieldToDataType(ds->fieldDefs().at(index), cdsName);
  }
  cds.setFields(defs);
}

// Names that do not resolve are added to `errors` but do not make the export fail; the result
// depends on the file writing alone. The columns must be defined before the two datasets are
// opened and filled.
bool ExportToHandheld(TReportDS &report, const QString &file, QStringList *errors, QString *error) {
  db::MemDataset listing;
  db::MemDataset sale;
  DefineClientFields(listing, report, HandheldListingFields(), errors);
  DefineClientFields(sale, report, HandheldSaleFields(), errors);
  listing.open();
  sale.open();
  db::Table &rows = report.Tmp;
  if (!rows.isActive())
    rows.open();
  for (rows.first(); !rows.eof(); rows.next()) {
    // Trimmed and upper-cased, so "l " counts as a listing. Rows of another type are passed over.
    const QString type = rows.field(QStringLiteral("TypeID")).asString().trimmed().toUpper();
    if (type == QLatin1String("L"))
      handheldexport::fillRow(listing, report);
    else if (type == QLatin1String("S"))
      handheldexport::fillRow(sale, report);
  }
  // Both datasets are handed over even if one received no rows.
  const QString xml = ConvertDataSetsToXML({{QStringLiteral("Listing"), &listing}, {QStringLiteral("Sale"), &sale}},
                                           QStringLiteral("PocketVendara"));
  return handheldexport::writeWithXmlCopy(file, xml, error);
}

bool ExportHandheldContacts(const QString &file, const QString &sperCode, QString *error) {
  // The elements are named as the companion reads them, whatever case the engine answers in.
  const QStringList columns = QStringLiteral(
                                  "Surname,Tit_Init,Greeting,StNo,Street,Add2,Add3,Ph1,Ph1Type,Ph2,"
                                  "Ph2Type,Ph3,Ph3Type,Fax,Price,Bedrooms,email,LookingFor")
                                  .split(QLatin1Char(','));
  db::Query q(QStringLiteral("KIVO"));
  // The select list is joined from `columns`, which fixes the order that the renaming and the
  // copying below depend on.
  q.setSql(QStringLiteral("SELECT %1 FROM contact WHERE status = 'A' AND sper = :s ORDER BY surname")
               .arg(columns.join(QStringLiteral(", "))));
  q.setParam(QStringLiteral("s"), sperCode);
  q.open();
  db::MemDataset contact;
  QList<db::FieldDef> defs = q.fieldDefs();
  // Renames by position: result field i was selected as columns[i]. Changing the order of one
  // without the other would put values under wrong names.
  for (int i = 0; i < defs.size() && i < columns.size(); ++i)
    defs[i].name = columns.at(i);
  db::FieldDef desc;
  desc.name = QStringLiteral("RequirementsDesc");
  desc.type = db::FieldType::Alpha;
  desc.size = 200;
  // Appended last, so the indexes of the queried fields stay the same in both datasets.
  defs << desc;
  contact.setFields(defs);
  contact.open();
  for (q.first(); !q.eof(); q.next()) {
    contact.append();
    // Runs over the query's fields only; RequirementsDesc, one place beyond them, is filled
    // separately below.
    for (int i = 0; i < q.fieldCount(); ++i)
      contact.fieldAt(i).setValue(q.fieldAt(i).value());
    contact.field(QStringLiteral("RequirementsDesc"))
        .setAsString(CodeFunc().DescribeCodes(
            QStringLiteral("LOOKFOR"), q.field(QStringLiteral("LookingFor")).asString(), QStringLiteral("\r\n")));
    contact.post();
  }
  return handheldexport::writeWithXmlCopy(
      file, ConvertDataSetsToXML({{QStringLiteral("Contact"), &contact}}, QStringLiteral("PocketVendara")), error);
}

// `folder` is put straight in front of the file name, so it must end with a separator. With
// "out/", name "123" and n = 2 the target is "out/123_2.jpg". On Abort the pictures already
// converted stay in the folder.
bool ExportHandheldPhotos(TReportDS &report, const QString &folder, const TPocketVendaraExportOptions &options) {
  db::Table &rows = report.Tmp;
  if (!rows.isActive())
    rows.open();
  for (rows.first(); !rows.eof(); rows.next()) {
    const QString type = rows.field(QStringLiteral("TypeID")).asString().trimmed().toUpper();
    const bool isListing = type == QLatin1String("L");
    if (!isListing && type != QLatin1String("S"))
      continue;
    // The cast brings both branches to a db::Dataset reference, so the rest of the loop handles
    // listings and sales alike.
    db::Dataset &ds = isListing ? static_cast<db::Dataset &>(report.Listings) : report.sales;
    if (!ds.isActive() || ds.isEmpty())
      continue;
    // The name serves as the key for finding the source and as part of the target path. If it is
    // blank or IsSafePictureName refuses it, the whole row is skipped, its map included.
    const QString name = ds.field(isListing ? QStringLiteral("Ref") : QStringLiteral("Picture")).asString().trimmed();
    if (name.isEmpty() || !IsSafePictureName(name))
      continue;
    const int count = isListing ? options.ListingPhotos : options.SalePhotos;
    // A number without a picture is skipped but not reused: with pictures 1 and 3 present and a
    // count of 3, name_1 and name_3 are written.
    for (int n = 1; n <= count; ++n) {
      const QString source = CheckForPic(name, n, npNone);
      if (!source.isEmpty() && !handheldexport::convert(source, folder + QStringLiteral("%1_%2.jpg").arg(name).arg(n)))
        return false;
    }
    // The map does not depend on the photo count; with a count of 0 it can still be the row's only
    // picture.
    if (isListing ? options.ListingMap : options.SaleMap) {
      const QString map = handheldexport::mapPicture(ds.field(QStringLiteral("Property")).asInteger());
      if (!map.isEmpty() && !handheldexport::convert(map, folder + name + QStringLiteral("_Map.jpg")))
        return false;
    }
  }
  return true;
}

QString PocketVendaraTransferUtility() {
  const QString program =
      kivoIni().readString(QStringLiteral("PocketVendara"), QStringLiteral("TransferUtility")).trimmed();
  // A setting that points to a folder or to a file that is gone counts as not set.
  return !program.isEmpty() && QFileInfo(program).isFile() ? program : QString();
}

}  // namespace kivo
