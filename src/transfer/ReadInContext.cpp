// The hub's shared state and its dispatch table.
#include "transfer/ReadInContext.h"

#include "common/KivoINIFile.h"
#include "common/Useful.h"

#include <QDir>
#include <QFileInfo>

namespace kivo {

namespace {

constexpr int kRolls = 40000;
// Kept at file scope, not in a context, so the static accessors give the same value whichever
// ReadInContext exists.
bool g_unattended = false;

// Takes its own copy and chops it in place: "/data/Olddat//" becomes "/data/Olddat". It stops at
// one character, so the root "/" survives, and an empty string comes back empty.
QString withoutTrailingSeparator(QString folder) {
  while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
    folder.chop(1);
  return folder;
}

}  // namespace

// Built once, on the first call, and never changed after that, so references and row pointers into
// it stay valid. Several rows may name one reader: registering "REINZResidential" makes both
// ReadREINZ and miREINZResidential available.
const QList<ReadInDispatch> &ReadInDispatchTable() {
  static const QList<ReadInDispatch> table = [] {
    const QString txtZip = QStringLiteral("Text/Zip Files|*.txt;*.zip");
    // Stored in its Windows form; DialogFolder() maps it when the dialog is about to be shown.
    const QString a = QStringLiteral("a:\\");
    QList<ReadInDispatch> t;
    // The buttons.
    t << ReadInDispatch{"ReadREINZ", "Residential", "REINZResidential", "", "", "", true};
    // Rows that leave out the last value get hiddenInReaderMode = false; only the ReadREINZ row
    // sets it.
    t << ReadInDispatch{"bbVendraXfer", "Read in Vendera -> Vendara Xfer", "ShowVDReadIn", "", "", ""};
    t << ReadInDispatch{"Button5", "Brackley Read In", "ShowBrackleyTransfer", "", "", ""};
    t << ReadInDispatch{"bVision", "Vision", "ShowVisionTransferUtility", txtZip, a, ""};
    t << ReadInDispatch{"bREINZ", "College of SalesPeople (CSV)", "REINZCoSP", "", "", "csv"};
    t << ReadInDispatch{"bRealNZRural", "RealNZ Rural", "ShowVisionRuralTransfer", txtZip, a, ""};
    t << ReadInDispatch{"bbImportContactCSV", "Import Contact CSV", "ContactsFromCSV", "Text|*.txt;*.csv", "", ""};
    t << ReadInDispatch{"bRealBase", "RealBase", "RealBaseTransferSelect", "", "", ""};
    // "Listings".
    t << ReadInDispatch{
        "miPennardExcel", "Pennard Excel", "TransferPennardExcel", "Excel Files|*.xls|All Files|*.*", "", ""};
    t << ReadInDispatch{"miFirstPlace", "First Place", "ShowReadInILS", "CSV Files|*.csv;*.txt", "", "csv"};
    t << ReadInDispatch{"miRealNZResidential", "Residential", "ShowVisionTransferUtility", txtZip, a, ""};
    t << ReadInDispatch{"miRealNZRural", "Rural", "ShowVisionRuralTransfer", txtZip, a, ""};
    t << ReadInDispatch{"miThornellKPX", "Thornell KPX", "ShowKPXReadIN", "", "", ""};
    t << ReadInDispatch{"miCordale", "Cordale", "CordaleTransferSelectSource", "", "", ""};
    // "Sales".
    t << ReadInDispatch{"miREINZResidential", "Residential", "REINZResidential", "", "", ""};
    t << ReadInDispatch{"miREINZRural", "Rural", "REINZRural", "", "", ""};
    t << ReadInDispatch{"miREINZCoSP", "REINZ College of SalesPeople (CSV)", "REINZCoSP", "", "", "csv"};
    t << ReadInDispatch{"miVNZ", "VNZ", "VNZ", "Text Files|*.txt", a, "txt"};
    t << ReadInDispatch{"miRealtyData", "Realty Data Systems", "RealtyData", "All Files|*.*", a, ""};
    // "Buyers / Contacts".
    t << ReadInDispatch{"miContactsCSV", "CSV", "ContactsFromCSV", "Text|*.txt;*.csv", "", ""};
    t << ReadInDispatch{"miPalmDesktop", "Palm Desktop", "PalmDesktop", "CSV Files|*.csv|All Files|*.*", "", ""};
    t << ReadInDispatch{"miThornellCMS",
                        "Thornell CMS",
                        "ShowThornellCMSTransfer",
                        "Thornell Merge Data|MergeData.txt;cms_details.csv|Text Files|*.txt|All Files|*.*",
                        "",
                        ""};
    t << ReadInDispatch{"miVCards", "VCard(s)", "VCardImporter", "", "", ""};
    // "&&" is how a Qt caption shows one "&"; NotAvailableYetHint() undoes the doubling for plain
    // text.
    t << ReadInDispatch{"miRPNZ", "RPNZ (Names && Street)", "RPNZ", "Merge Data|*.txt;*.csv|All Files|*.*", "", ""};
    t << ReadInDispatch{"miRealNZContacts", "RealNZ Contacts", "RealNZContactImporter", "Text|*.txt", "", ""};
    // "Misc" > "Kivora", and "Misc".
    t << ReadInDispatch{"miKivoraSpers", "Spers", "ReadSpers", "", "", ""};
    t << ReadInDispatch{"miKivoraSuburbs", "Suburbs", "ReadSuburbs", "", "", ""};
    t << ReadInDispatch{"miKivoraSolicitors", "Solicitors", "ReadSolicitors", "", "", ""};
    t << ReadInDispatch{"miKivoraBuyers", "Read Contact / Buyer Transfer", "ReadBuyers", "", "", ""};
    t << ReadInDispatch{"miKivoraPurchases", "Buyer + Listing Purchased", "ReadPurchases", "", "", ""};
    t << ReadInDispatch{"miKivoraSalesHistory", "Sales History", "ReadSalesHistory", "", "", ""};
    t << ReadInDispatch{"miKivoraListings", "Listings", "ReadListClick", "", "", ""};
    t << ReadInDispatch{
        "miVisionAdverts", "Vision Adverts", "ShowVisionAdsTransfer", "Text Files|*.txt|Zip Files|*.zip", a, ""};
    return t;
  }();
  return table;
}

// Compares the name exactly, case included. The pointer leads into the static table, so the caller
// must not delete it.
const ReadInDispatch *FindReadInDispatch(const QString &command) {
  for (const ReadInDispatch &d : ReadInDispatchTable())
    if (d.command == command)
      return &d;
  return nullptr;
}

ReadInContext::ReadInContext(const QString &programFile, const QStringList &arguments)
    : m_readerMode(IsReaderMode(programFile, arguments)) {
  // No separator is added before "Olddat", so this relies on DataRootFolder() ending in one.
  // m_readerMode is already set here by the initialiser list.
  m_trnDir =
      withoutTrailingSeparator(m_readerMode ? DataRootFolder() + QStringLiteral("Olddat") : RemovableMediaFolder());
}

bool ReadInContext::IsReaderMode(const QString &programFile, const QStringList &arguments) {
  if (programFile.contains(QLatin1String("READKIVO.EXE")))
    return true;
  // Only the last suffix is removed and the rest must match whole: "ReadKivo.exe" passes,
  // "readkivo.old.exe" does not.
  if (QFileInfo(programFile).completeBaseName().compare(QLatin1String("readkivo"), Qt::CaseInsensitive) == 0)
    return true;
  // The first argument is the program itself, so it is skipped.
  return arguments.mid(1).contains(QStringLiteral("--reader"));
}

void ReadInContext::SetTrnDir(const QString &folder) { m_trnDir = withoutTrailingSeparator(folder); }

// Both paths are made absolute and cleaned first, so a missing trailing separator or a ".." makes
// no difference. The comparison is of text: symbolic links are not resolved.
bool ReadInContext::TrnDirIsRemovableMedia() const {
  return QDir::cleanPath(QFileInfo(m_trnDir).absoluteFilePath()) ==
         QDir::cleanPath(QFileInfo(RemovableMediaFolder()).absoluteFilePath());
}

QString ReadInContext::TransferFile(const QString &name) const { return FindEntryNoCase(m_trnDir, name, false); }

bool ReadInContext::Unattended() { return g_unattended; }
void ReadInContext::SetUnattended(bool on) { g_unattended = on; }

QString ReadInContext::RollSuburb(int roll) const {
  if (roll < 1 || roll > kRolls)
    return QString();
  // Roll 1 is at index 0 and roll 40000 at index 39999. value() gives an empty string while the
  // table has not been sized yet.
  return m_rolls.value(roll - 1);
}

void ReadInContext::SetRollSuburb(int roll, const QString &suburb) {
  if (roll < 1 || roll > kRolls)
    return;
  // The first suburb set grows the table to its full size at once, because operator[] below needs
  // an existing index.
  if (m_rolls.size() < kRolls)
    m_rolls.resize(kRolls);
  m_rolls[roll - 1] = suburb;
}

// A second registration under a name replaces the first. An empty reader stays in the hash as an
// entry, but hasReader() and run() count it as absent.
void ReadInContext::setReader(const QString &name, Reader reader) { m_readers.insert(name, std::move(reader)); }

// False means either no reader or a reader that read nothing; hasReader() tells them apart. The
// function runs in place inside the hash, so a reader must not call setReader() on this context
// while it runs.
bool ReadInContext::run(const QString &name, const QString &file) {
  const auto it = m_readers.constFind(name);
  return it != m_readers.constEnd() && *it && (*it)(file);
}

QString ReadInContext::DialogFolder(const QString &folder) const {
  if (folder.isEmpty())
    return QString();
  return MapWindowsPath(folder);
}

QString QtFileFilter(const QString &filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  // Steps through caption and pattern pairs: "Excel Files|*.xls|All Files|*.*" gives "Excel Files
  // (*.xls);;All Files (*.*)". A last caption without patterns is dropped, and an empty filter
  // gives an empty string.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts.at(i + 1);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // Both values go into one arg() call, so a "%1" or "%2" inside a caption is not substituted
    // again.
    out << QStringLiteral("%1 (%2)").arg(parts.at(i), patterns);
  }
  return out.join(QStringLiteral(";;"));
}

QString NotAvailableYetHint(const QString &caption) {
  QString shown = caption;
  shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
  return QStringLiteral("%1 is not available in this version yet.").arg(shown);
}

}  // namespace kivo
