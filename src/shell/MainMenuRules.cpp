// The main menu's decisions without widgets.
#include "shell/MainMenuRules.h"

#include "common/KivoINIFile.h"
#include "common/Useful.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kivo {

namespace {

// The regular files directly in the folder whose names match one of the masks, any case, by name.
QStringList mainMenuRulesMatches(const QString &folder, const QStringList &masks) {
  QDir dir(folder);
  dir.setNameFilters(masks);
  // Without QDir::CaseSensitive in this filter the masks match in any case, so "BRANDING.BND" also
  // finds "branding.bnd". Hidden and System widen the listing; the loop below narrows it again.
  dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
  dir.setSorting(QDir::Name | QDir::IgnoreCase);
  QStringList found;
  // isFile() follows a link to its target, so links need the separate isSymLink() test to be left
  // out.
  for (const QFileInfo &fi : dir.entryInfoList())
    if (fi.isFile() && !fi.isSymLink())
      found << fi.absoluteFilePath();
  return found;
}

// An empty folder stays empty: adding the slash would turn "not set" into the root "/".
QString mainMenuRulesWithSlash(QString folder) {
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('/');
  return folder;
}

}  // namespace

// The separator is added before the comparison, so "A:" becomes "A:\", matches "a:\" in lower case
// and reaches the removable-media branch just as "a:/" does.
ReadInSource ReadInDataSource(const QString &setting) {
  QString text = setting.trimmed();
  if (!text.endsWith(QLatin1Char('\\')) && !text.endsWith(QLatin1Char('/')))
    text += QLatin1Char('\\');
  ReadInSource source;
  if (text.toLower() == QLatin1String("a:\\") || text.toLower() == QLatin1String("a:/")) {
    source.folder = RemovableMediaFolder();
    source.usable = DiskInFloppyDrive(source.folder);
  } else {
    source.folder = mainMenuRulesWithSlash(MapWindowsPath(text));
    // A mapping that comes back empty is no directory, so it leaves the source unusable and
    // PlanReadIn falls back to the hub.
    source.usable = QFileInfo(source.folder).isDir();
  }
  return source;
}

QList<ReadInCall> PlanReadIn(const QString &folder, bool usable) {
  QList<ReadInCall> calls;
  if (usable) {
    struct Test {
      ReadInKind kind;
      QStringList masks;
    };
    // The order of this table is the order of the calls, and one match does not end the search. A
    // folder with "vision.zip", "b.jpg" and "A.bmp" gives Pictures with A.bmp and b.jpg, then
    // Vision.
    const Test tests[] = {
        {ReadInKind::PhotoTransfer, {QStringLiteral("PhotoTransfer.bck")}},
        {ReadInKind::ProductTransfer, {QStringLiteral("transferdata.zip")}},
        {ReadInKind::AuditTransfer, {QStringLiteral("restatch.txt")}},
        {ReadInKind::BrandedReports, {QStringLiteral("BRANDING.BND")}},
        {ReadInKind::PublishingProfiles, {QStringLiteral("*.ipo")}},
        {ReadInKind::Pictures, {QStringLiteral("*.jpg"), QStringLiteral("*.bmp")}},
        {ReadInKind::BrackleyListings, {QStringLiteral("brackleytransfer.zip")}},
        {ReadInKind::RealBase, {QStringLiteral("RealBaseTransfer.zip")}},
        {ReadInKind::BrackleySales, {QStringLiteral("brackleysales.zip")}},
        {ReadInKind::Vision, {QStringLiteral("vision.zip")}},
    };
    for (const Test &t : tests) {
      const QStringList files = mainMenuRulesMatches(folder, t.masks);
      if (!files.isEmpty())
        calls.append({t.kind, files});
    }
  }
  // Covers both an unusable source and a folder without matches, so the returned list is never
  // empty.
  if (calls.isEmpty())
    calls.append({ReadInKind::Hub, {}});
  return calls;
}

// A kind added to ReadInKind falls into the default and gets no transfer folder until it is listed
// here.
bool NeedsTransferAlias(ReadInKind kind) {
  switch (kind) {
  case ReadInKind::ProductTransfer:
  case ReadInKind::BrackleyListings:
  case ReadInKind::RealBase:
  case ReadInKind::BrackleySales:
  case ReadInKind::Vision: return true;
  default: return false;
  }
}

QString RollingPictureDir(const QString &mediaFolder) {
  // Without this test an empty setting would give the relative path "RollingPicture", which
  // resolves against the working directory.
  if (mediaFolder.isEmpty() || IsUnsetFolder(mediaFolder))
    return QString();
  return mainMenuRulesWithSlash(mediaFolder) + QStringLiteral("RollingPicture");
}

// Only decides the path; nothing is created or moved here. The answer is checked before the media
// folder, so a bad name is reported first. Spaces alone pass the first test and are refused by the
// second, with its message.
QString RollingPictureRenameTarget(const QString &mediaFolder, const QString &answer, QString *error) {
  // Every refusal goes through here: the message is stored only if the caller passed `error`, and
  // the null string returned marks the failure.
  auto refuse = [error](const QString &message) {
    if (error)
      *error = message;
    return QString();
  };
  if (answer.isEmpty())
    return refuse(QStringLiteral("You have not supplied a directory name"));
  // One folder beside the rolling pictures, never a path that leads elsewhere.
  if (answer.contains(QLatin1Char('/')) || answer.contains(QLatin1Char('\\')) || answer == QLatin1String(".") ||
      answer == QLatin1String("..") || answer.trimmed().isEmpty())
    return refuse(QStringLiteral("Enter one folder name, without \"/\", \"\\\" or \"..\""));
  if (mediaFolder.isEmpty() || IsUnsetFolder(mediaFolder))
    return refuse(QStringLiteral("rolling picture directory is blank"));
  const QString target = mainMenuRulesWithSlash(mediaFolder) + answer;
  // exists() follows links and is false for a broken one, so isSymLink() is needed to see that the
  // name is taken.
  if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
    return refuse(QStringLiteral("This directory already Exists"));
  // Clears a message left from an earlier refused answer when the caller reuses the same string.
  if (error)
    error->clear();
  return target;
}

bool ClearFolderFiles(const QString &folder) {
  const QDir dir(folder);
  // QDir takes an empty path as the current directory, so without the isEmpty() test an unset
  // folder would empty the working directory.
  if (folder.isEmpty() || !dir.exists())
    return true;
  bool all = true;
  // Dirs is listed so that links to folders show up and can be removed. Real sub-folders come
  // along too, are skipped, and do not make the result false.
  for (const QFileInfo &fi :
       dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    // A link goes as a link, whatever it points to; a folder (or a link to one) is never entered.
    if (fi.isSymLink() || fi.isFile()) {
      // A failed delete is remembered but does not stop the loop, so the remaining files are still
      // tried.
      if (!QFile::remove(fi.absoluteFilePath()))
        all = false;
    }
  }
  return all;
}

PresentationPlan PlanPresentations(const QString &folder) {
  PresentationPlan plan;
  plan.folder = mainMenuRulesWithSlash(folder);
  if (folder.isEmpty() || !QFileInfo(plan.folder).isDir())
    return plan;
  // The outcome moves forward as each test passes: NoFolder by default, NoProgram once the folder
  // exists, Start only for an executable file. A folder of that name, or a file without execute
  // permission, stays at NoProgram with `program` empty.
  plan.outcome = PresentationPlan::NoProgram;
  const QString found = FindEntryNoCase(plan.folder, QStringLiteral("VendaraPresentations"), false);
  if (found.isEmpty())
    return plan;
  const QFileInfo program(found);
  if (program.isFile() && program.isExecutable()) {
    plan.outcome = PresentationPlan::Start;
    plan.program = program.absoluteFilePath();
  }
  return plan;
}

// The comparison is exact: "o", an empty code and any other code give "P".
QString ReportCategories(const QString &sperCode) {
  return sperCode == QLatin1String("O") ? QStringLiteral("MP") : QStringLiteral("P");
}

QString WebsiteAddress(const QString &text) {
  const QString address = text.trimmed();
  if (address.isEmpty())
    return address;
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  if (scheme.match(address).hasMatch() || address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
    return address;
  return QStringLiteral("http://") + address;
}

}  // namespace kivo
