// The Learning Centre's guide list and its rules.
#include "data/core/Training.h"

#include "common/Dialogs.h"
#include "db/DataPacket.h"
#include "db/Dataset.h"
#include "db/DbError.h"
#include "db/Field.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>

#include <algorithm>
#include <filesystem>

namespace kivo {

using db::FieldType;

namespace training {

const QString kCaption = QStringLiteral("The Learning Centre");

// Doubling the slash is avoided, so both "/d/TLC" and "/d/TLC/" give "/d/TLC/" and a file name can
// simply be appended.
QString withSlash(const QString &folder) {
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The lower-cased extension of a name or of an address's path, with its dot.
QString extensionOf(const QString &nameOrUrl) {
  QString path = nameOrUrl;
  const QUrl url(nameOrUrl);
  if (url.isValid() && url.scheme().size() > 1)
    path = url.path();
  const QString name = path.section(QLatin1Char('/'), -1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot).toLower();
}

// Restores the list's filter and current row when a walk over every row ends.
struct AllRows {
  db::MemDataset &list;
  bool wasFiltered;
  // The members are initialised in this order before the constructor's body runs, so the filter
  // state and the row are noted while the caller's filter still applies.
  db::Bookmark here;
  // The count at entry lets the destructor tell an exception that began inside the scope from one
  // already under way when the scope was opened.
  int inFlight = std::uncaught_exceptions();
  explicit AllRows(db::MemDataset &l) : list(l), wasFiltered(l.filtered()), here(l.bookmark()) {
    list.disableControls();
    list.setFiltered(false);
  }
  ~AllRows() {
    db::restoreAfterScope(list, std::uncaught_exceptions() > inFlight, [this] {
      // The filter goes back before the row is looked for. When there was no valid row, or it
      // cannot be reached any more, the list stands on its first row instead.
      list.setFiltered(wasFiltered);
      if (!here.isValid() || !list.gotoBookmark(here))
        list.first();
    });
    // Controls are enabled last, in a step of their own, after the filter and the row have been
    // dealt with.
    db::restoreAfterScope(list, false, [this] { list.enableControls(); });
  }
};

}  // namespace training

T__dmTraining::T__dmTraining(const QString &listFile, const QString &webFolder, QObject *parent)
    : QObject(parent),
      m_listFile(listFile),
      m_localFolder(training::withSlash(QFileInfo(listFile).absolutePath())),
      m_webFolder(training::withSlash(webFolder)) {
  // The fields and handlers are in place before the list is opened and loaded, so the first rows
  // already go through them.
  defineFields();
  m_list.onCalcFields = [this](db::Dataset &ds) { calcFields(ds); };
  m_list.onFilterRecord = [this](db::Dataset &ds) { return acceptRow(ds); };
  // Posts made while Reload fills the list are not the user's changes, so they leave the flag as
  // it was.
  m_list.afterPost = [this](db::Dataset &) { m_dirty = m_dirty || !m_loading; };
  m_list.afterDelete = [this](db::Dataset &) { m_dirty = true; };
  m_list.open();
  m_list.setIndexFieldNames(QStringLiteral("SequenceNumber"));
  // The result is not needed here: after a failure the list is open but empty and the reason stays
  // in m_loadError.
  Reload();
  m_franchise.clear();
}

T__dmTraining::~T__dmTraining() {
  if (!m_dirty)
    return;
  // An exception leaving a destructor would end the program, so a DbError from SaveList stops here
  // as a warning.
  try {
    SaveList();
  } catch (const db::DbError &e) {
    qWarning("The guide list could not be saved: %s", e.what());
  }
}

void T__dmTraining::defineFields() {
  m_list.addField(QStringLiteral("SequenceNumber"), FieldType::Long)
      .addField(QStringLiteral("Description"), FieldType::Alpha, 60)
      .addField(QStringLiteral("LongDescription"), FieldType::Memo)
      .addField(QStringLiteral("FileName"), FieldType::Alpha, 60)
      .addField(QStringLiteral("ChangeDate"), FieldType::Date)
      .addField(QStringLiteral("URL"), FieldType::Alpha, 120)
      .addField(QStringLiteral("NeverDownload"), FieldType::Logical)
      .addField(QStringLiteral("Franchise"), FieldType::Alpha, 20)
      .addField(QStringLiteral("Level"), FieldType::Long)
      .addField(QStringLiteral("KeyWords"), FieldType::Alpha, 200)
      .addField(QStringLiteral("Show"), FieldType::Long);
  // Calculated fields are filled by calcFields and never come from the list file. The code that
  // builds a scratch layout for reading a file leaves them out by their calculated flag.
  m_list.addCalculatedField(QStringLiteral("FilePresent"), FieldType::Logical);
  m_list.addCalculatedField(QStringLiteral("FileCurrent"), FieldType::Logical);
  m_list.addCalculatedField(QStringLiteral("SourceURL"), FieldType::Alpha, 120);
  m_list.addCalculatedField(QStringLiteral("FullFileName"), FieldType::Alpha, 255);
}

void T__dmTraining::calcFields(db::Dataset &ds) {
  const QString name = ds.field("FileName").asString().trimmed();
  const QString url = ds.field("URL").asString().trimmed();
  // The row's own URL wins over the web folder. With neither a URL nor a file name the address
  // stays empty, which PlayGuide reports as nothing to play.
  ds.field("SourceURL").setAsString(!url.isEmpty() ? url : name.isEmpty() ? QString() : m_webFolder + name);
  // A name that is not a plain file name never becomes a local path.
  const QString full = IsPlainFileName(name) ? m_localFolder + name : QString();
  ds.field("FullFileName").setAsString(full);
  const QFileInfo info(full);
  const bool present = !full.isEmpty() && info.isFile();
  ds.field("FilePresent").setAsBoolean(present);
  const QDate changed = ds.field("ChangeDate").asDate();
  // A file counts as current when it was modified after the midnight that begins ChangeDate. For a
  // change on 5 March, a file saved that day at 09:00 is current and one saved on 4 March at 23:00
  // is not. Without a ChangeDate, being present is enough.
  ds.field("FileCurrent").setAsBoolean(present && (!changed.isValid() || info.lastModified() > changed.startOfDay()));
}

// A row must pass every test whose setting is in use; a zero or empty setting switches its test
// off.
bool T__dmTraining::acceptRow(db::Dataset &ds) const {
  if (m_level != 0 && ds.field("Level").asInteger() != m_level)
    return false;
  if (!m_keywords.isEmpty()) {
    const QString words = ds.field("KeyWords").asString();
    // All keywords must occur, each as a piece of text anywhere in the field, so "start" also
    // finds "GETTING STARTED".
    for (const QString &k : m_keywords)
      if (!words.contains(k, Qt::CaseInsensitive))
        return false;
  }
  // Show counts from 0, so a limit of 3 lets 0, 1 and 2 through. A row that was never numbered is
  // hidden while a limit is set.
  if (m_recentLimit != 0 && (ds.field("Show").isNull() || ds.field("Show").asInteger() >= m_recentLimit))
    return false;
  if (!m_franchise.isEmpty()) {
    const QString franchise = ds.field("Franchise").asString().trimmed();
    // A guide without a franchise belongs to everyone and passes whichever franchise is set.
    if (!franchise.isEmpty() && franchise.toLower() != m_franchise.toLower())
      return false;
  }
  return true;
}

void T__dmTraining::OpenClientDataSet(db::MemDataset &list, const QString &file) {
  if (!list.isActive())
    list.open();
  // A missing file is no error: the list is left open with the rows it has. A caller that needs
  // the file must check for it separately, as InstallDownloadedList does.
  if (!QFileInfo::exists(file))
    return;
  const db::DataPacket packet = db::readDataPacketFile(file);
  // Converted into a scratch copy first, so a value of the wrong type leaves the rows alone.
  QList<db::FieldDef> stored;
  for (const db::FieldDef &f : list.fieldDefs())
    if (!f.calculated)
      stored << f;
  db::MemDataset scratch;
  scratch.setFields(stored);
  db::loadDataPacket(scratch, packet);
  const db::ControlsDisabled quiet(list);
  // This is the first step that touches the caller's rows. Reading the file and converting its
  // values have both succeeded by now, and either would have left by exception before this point.
  list.emptyDataSet();
  // The rows come from the scratch copy, not from the packet read, so they already have the list's
  // own field types.
  db::loadDataPacket(list, db::packetFromDataset(scratch));
}

bool T__dmTraining::Reload() {
  // The flag must be up before the rows are posted and down again on both ways out; left up, later
  // edits by the user would not be marked as unsaved.
  m_loading = true;
  try {
    OpenClientDataSet(m_list, m_listFile);
    m_loading = false;
    m_loadError.clear();
    // Only a successful load clears the unsaved mark. After a failure the old rows are still
    // shown, and their changes still need saving.
    m_dirty = false;
    return true;
  } catch (const db::DbError &e) {
    m_loading = false;
    m_loadError = e.message();
    return false;
  }
}

QString T__dmTraining::ListSourceURL() const { return m_webFolder + QFileInfo(m_listFile).fileName(); }

bool T__dmTraining::InstallDownloadedList(const QString &downloadedFile, QString *error) {
  // Each refusal goes through here, so the temporary file is removed and the caller's text set in
  // one place; `error` may be null.
  auto fail = [&](const QString &why) {
    QFile::remove(downloadedFile);
    if (error)
      *error = why;
    return false;
  };
  try {
    // Reads as a list of the program's layout before anything is replaced.
    db::MemDataset trial;
    // The trial list gets the stored fields of the real one, so a file that converts here will fit
    // the real list too.
    QList<db::FieldDef> stored;
    for (const db::FieldDef &f : m_list.fieldDefs())
      if (!f.calculated)
        stored << f;
    trial.setFields(stored);
    OpenClientDataSet(trial, downloadedFile);
    // OpenClientDataSet returns quietly when the file does not exist, so reaching this line does
    // not yet prove that there was one.
    if (!QFileInfo(downloadedFile).isFile())
      return fail(QStringLiteral("The downloaded list is missing"));
  } catch (const db::DbError &e) {
    return fail(QStringLiteral("The downloaded list cannot be read, the old list is kept: %1").arg(e.message()));
  }
  // With an error code passed in, a failed rename is reported there and does not throw, which
  // leaves room for the copy below.
  std::error_code ec;
  std::filesystem::rename(QFile::encodeName(downloadedFile).toStdString(), QFile::encodeName(m_listFile).toStdString(),
                          ec);
  if (ec) {
    // Another file system: copied through a temporary file beside the list instead.
    QFile in(downloadedFile);
    // The old list stays in place until commit() succeeds, so a copy that breaks off halfway does
    // not damage it.
    QSaveFile out(m_listFile);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 ||
        !out.commit())
      return fail(QStringLiteral("The list \"%1\" cannot be replaced: %2").arg(m_listFile, out.errorString()));
    // A rename uses up the downloaded file, but a copy leaves it behind, so it is removed here.
    QFile::remove(downloadedFile);
  }
  if (!Reload())
    return fail(m_loadError);
  return true;
}

void T__dmTraining::SaveList() {
  // A row still being edited is posted first so that its values are written too. The post also
  // marks the list as changed, so it has to come before the mark is cleared.
  if (m_list.state() == db::DatasetState::Edit || m_list.state() == db::DatasetState::Insert)
    m_list.post();
  db::writeDataPacketFile(m_listFile, m_list);
  // Reached only when the write did not throw; otherwise the mark stays and the destructor tries
  // once more.
  m_dirty = false;
}

void T__dmTraining::SetLevel(int level) {
  m_level = level;
  ApplyFilter();
}

void T__dmTraining::SetKeywords(const QString &commaText) {
  m_keywords = SplitCommaText(commaText);
  ApplyFilter();
}

void T__dmTraining::SetRecentLimit(int limit) {
  // Numbering comes first because acceptRow hides rows that have no Show value. It can post rows,
  // so merely setting a limit may leave the list with changes to save.
  NumberByRecency();
  m_recentLimit = limit;
  ApplyFilter();
}

void T__dmTraining::SetFranchise(const QString &franchise) {
  m_franchise = franchise.trimmed();
  ApplyFilter();
}

// The franchise is kept, so the list can still be filtered afterwards.
void T__dmTraining::ClearSelections() {
  m_level = 0;
  m_keywords.clear();
  m_recentLimit = 0;
  ApplyFilter();
}

void T__dmTraining::ApplyFilter() {
  // A predicate, never expression text: keywords are compared as they are, quotes and all.
  const bool on = m_level != 0 || !m_keywords.isEmpty() || m_recentLimit != 0 || !m_franchise.isEmpty();
  // Switching off first makes switching on a real change even when the filter was already on with
  // older settings. With no setting in use it stays off.
  m_list.setFiltered(false);
  if (on)
    m_list.setFiltered(true);
  m_list.first();
}

void T__dmTraining::NumberByRecency() {
  // The walk below leaves the current row, so an edit in progress is posted before it starts.
  if (m_list.state() == db::DatasetState::Edit || m_list.state() == db::DatasetState::Insert)
    m_list.post();
  struct Entry {
    db::Bookmark row;
    QDate changed;
    int order;
  };
  std::vector<Entry> rows;
  // Rows hidden by the filter are numbered as well; otherwise the numbers would depend on what
  // happens to be shown.
  training::AllRows all(m_list);
  // The rows are gathered before any is changed, so posting does not disturb the walk.
  for (m_list.first(); !m_list.eof(); m_list.next())
    rows.push_back(
        {m_list.bookmark(), m_list.field("ChangeDate").asDate(), m_list.field("SequenceNumber").asInteger()});
  // Dated rows go before undated ones, newer before older, then by SequenceNumber. Rows of 5 March
  // (sequence 2), no date, 9 March and 5 March (sequence 1) get Show 2, 3, 0 and 1.
  std::stable_sort(rows.begin(), rows.end(), [](const Entry &a, const Entry &b) {
    if (a.changed.isValid() != b.changed.isValid())
      return a.changed.isValid();
    if (a.changed != b.changed)
      return a.changed > b.changed;
    return a.order < b.order;
  });
  int show = 0;
  for (const Entry &e : rows) {
    // A row that can no longer be reached uses up no number, so the others stay without a gap.
    if (!m_list.gotoBookmark(e.row))
      continue;
    // Null is tested apart from the value so that a row never numbered is always written. Skipping
    // rows that are already right keeps the list from being marked as changed for nothing.
    if (!m_list.field("Show").isNull() && m_list.field("Show").asInteger() == show) {
      ++show;
      continue;  // already so: no change to save
    }
    m_list.edit();
    m_list.field("Show").setAsInteger(show++);
    m_list.post();
  }
}

// Words are added to what the caller's list already holds, and those entries count as duplicates
// too. Only commas separate here, so "GETTING STARTED" stays one keyword, whereas SplitCommaText
// would make it two.
void T__dmTraining::CollectKeywords(QStringList &list) {
  training::AllRows all(m_list);
  for (m_list.first(); !m_list.eof(); m_list.next())
    for (const QString &part : m_list.field("KeyWords").asString().split(QLatin1Char(','))) {
      const QString word = part.trimmed();
      if (!word.isEmpty() && !list.contains(word, Qt::CaseInsensitive))
        list << word;
    }
}

// The text a "b c",,"d""e" gives three items: a, then b c, then d"e; the empty place between the
// two commas is dropped.
QStringList T__dmTraining::SplitCommaText(const QString &text) {
  QStringList out;
  const qsizetype n = text.size();
  qsizetype i = 0;
  // Checks the position as well, so it can be asked at the end of the text. Control characters
  // such as tabs count as blanks.
  auto blank = [&](qsizetype at) { return at < n && text.at(at).unicode() <= ' '; };
  while (blank(i))
    ++i;
  while (i < n) {
    QString item;
    if (text.at(i) == QLatin1Char('"')) {
      ++i;
      // A group without a closing quote runs to the end of the text.
      while (i < n) {
        if (text.at(i) == QLatin1Char('"')) {
          if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
            item += QLatin1Char('"');
            i += 2;
            continue;
          }
          // Steps over the closing quote. Text that follows it directly starts a new item, so "a"b
          // gives a and b.
          ++i;
          break;
        }
        item += text.at(i++);
      }
    } else {
      // A quote matters only at the start of an item; in the middle of a bare word it is kept as
      // an ordinary character.
      while (i < n && text.at(i).unicode() > ' ' && text.at(i) != QLatin1Char(','))
        item += text.at(i++);
    }
    if (!item.isEmpty())
      out << item;
    while (blank(i))
      ++i;
    // At most one comma is taken per turn. Each turn begins on a character that is not blank and
    // uses up at least that one, so the outer loop always ends.
    if (i < n && text.at(i) == QLatin1Char(',')) {
      ++i;
      while (blank(i))
        ++i;
    }
  }
  return out;
}

bool T__dmTraining::IsPlainFileName(const QString &name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return false;
  // Both kinds of slash are refused on every system, so a name that passes can be appended to the
  // local folder without leading out of it.
  for (QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < ' ' || c.unicode() == 0x7F)
      return false;
  // "c:x" would be a drive path to the old program.
  return !(name.size() >= 2 && name.at(1) == QLatin1Char(':'));
}

bool T__dmTraining::IsWebAddress(const QString &address) {
  // Strict parsing refuses a malformed address where the default mode would try to repair it.
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// PlayGuide decides by the icon number: 0 and 3 are refused, 1 and 2 go to the desktop and 4 goes
// to the video player. A new type needs a matching case there.
QString T__dmTraining::FileTypeName(const QString &nameOrUrl, int *iconIndex) {
  const QString ext = training::extensionOf(nameOrUrl);
  int icon = 0;
  QString name = QStringLiteral("Unknown");
  if (ext == u".htm" || ext == u".html") {
    icon = 1;
    name = QStringLiteral("Web Page");
  } else if (ext == u".pdf") {
    icon = 2;
    name = QStringLiteral("Adobe Acrobat Document");
  } else if (ext == u".swf") {
    icon = 3;
    name = QStringLiteral("Flash Movie");
  } else if (ext == u".mp4" || ext == u".webm" || ext == u".ogv") {
    icon = 4;
    name = QStringLiteral("Video");
  }
  if (iconIndex)
    *iconIndex = icon;
  return name;
}

QString T__dmTraining::CheckDownload() {
  const QString name = m_list.field("FileName").asString().trimmed();
  if (name.isEmpty())
    return QStringLiteral("This guide has no file name");
  if (!IsPlainFileName(name))
    return QStringLiteral("The guide's file name \"%1\" is not a plain file name, so it is not fetched").arg(name);
  // The calculated address is tested, because a row's own URL may point somewhere other than the
  // web folder.
  const QString source = m_list.field("SourceURL").asString();
  if (!IsWebAddress(source))
    return QStringLiteral("The guide's address \"%1\" is not a web address (http or https), so it is not fetched")
        .arg(source);
  return QString();
}

// Always answers false, so a caller can show the message and leave in one statement.
bool T__dmTraining::refuse(const QString &message) {
  showMessage(message, training::kCaption);
  return false;
}

bool T__dmTraining::PlayGuide(const QString &file) {
  QString target = file;
  if (target.isEmpty()) {
    const QString name = m_list.field("FileName").asString().trimmed();
    // An empty name is let through, since a guide may have only a URL; a name that is present must
    // be plain even if the address would be used.
    if (!name.isEmpty() && !IsPlainFileName(name))
      return refuse(
          QStringLiteral("The guide's file name \"%1\" is not a plain file name, so it is not opened").arg(name));
    const QString local = m_list.field("FullFileName").asString();
    target = !local.isEmpty() && QFileInfo(local).isFile() ? local : m_list.field("SourceURL").asString();
  }
  if (target.isEmpty())
    return refuse(QStringLiteral("This guide has no file to play"));
  int icon = 0;
  const QString type = FileTypeName(target, &icon);
  if (icon == 3)
    return refuse(QStringLiteral("\"%1\" is a Flash Movie, which cannot be played here").arg(target));

  const bool video = icon == 4;
  // Checked before the target is sorted into address or file, so both branches may call the player
  // without testing it again.
  if (video && !m_videoPlayer)
    return refuse(QStringLiteral("\"%1\" is a video, which cannot be played here").arg(target));

  const QUrl asUrl(target);
  if (asUrl.scheme().size() > 1) {  // an address, not a path ("c:" style names are refused below)
    if (!IsWebAddress(target))
      return refuse(QStringLiteral("\"%1\" is not a web address (http or https), so it is not opened").arg(target));
    if (video) {
      m_videoPlayer(target);
      return true;
    }
    if (icon == 0)
      return refuse(QStringLiteral("\"%1\" is not a web page or PDF document, so it is not opened").arg(target));
    QDesktopServices::openUrl(asUrl);
    return true;
  }

  // A local file: inside the guides folder, a regular file, its content what its name says.
  const QFileInfo info(target);
  // The canonical path has links and ".." resolved and is empty for a missing file, so the folder
  // check below judges where the file really lies.
  const QString canonical = info.canonicalFilePath();
  const QString folder = QFileInfo(m_localFolder).canonicalFilePath();
  if (canonical.isEmpty() || !info.isFile())
    return refuse(QStringLiteral("The guide \"%1\" does not exist").arg(target));
  // The slash after the folder matters: without it "/d/TLC2/a.pdf" would pass as being inside
  // "/d/TLC".
  if (folder.isEmpty() || !canonical.startsWith(training::withSlash(folder)))
    return refuse(QStringLiteral("\"%1\" is not in the guides folder, so it is not opened").arg(target));
  if (icon == 0)
    return refuse(QStringLiteral("\"%1\" is not a web page or PDF document, so it is not opened").arg(target));
  // The type is judged from the file's bytes alone; matching by name as well would let the
  // extension vouch for itself.
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(canonical, QMimeDatabase::MatchContent);
  if (video) {
    if (!mime.name().startsWith(QLatin1String("video/")))
      return refuse(QStringLiteral("\"%1\" is named a Video but holds %2, so it is not opened")
                        .arg(info.fileName(), mime.comment().isEmpty() ? mime.name() : mime.comment()));
    m_videoPlayer(canonical);
    return true;
  }
  const QString want = icon == 1 ? QStringLiteral("text/html") : QStringLiteral("application/pdf");
  // inherits() accepts the wanted type itself and types derived from it.
  if (!mime.inherits(want))
    return refuse(QStringLiteral("\"%1\" is named a %2 but holds %3, so it is not opened")
                      .arg(info.fileName(), type, mime.comment().isEmpty() ? mime.name() : mime.comment()));
  // The path that was checked is the one opened. fromLocalFile also keeps characters such as "#"
  // in a name from being read as parts of an address.
  QDesktopServices::openUrl(QUrl::fromLocalFile(canonical));
  return true;
}

}  // namespace kivo

#include "moc_Training.cpp"
