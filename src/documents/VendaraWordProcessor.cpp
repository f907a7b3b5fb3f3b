// The mail-merge letter writer.
#include "documents/VendaraWordProcessor.h"

#include "documents/FileAttachment.h"
#include "documents/LetterPrinting.h"
#include "documents/MergedLetterEmail.h"
#include "documents/WordPr.h"

#include "common/DataAliases.h"
#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "data/core/ActivityAdder.h"
#include "data/core/StdCalcFields.h"
#include "data/documents/RptDS.h"
#include "db/DbError.h"
#include "db/Transaction.h"
#include "report/ReportService.h"
#include "richtext/MergeFields.h"
#include "richtext/Pictures.h"
#include "richtext/RichPrint.h"
#include "ui/JobRunner.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

namespace kivo {

namespace VendaraWordProcessor_ {

// Both value lookups return this text as their failure result, and refreshImages compares against
// it to tell a failed lookup from a file path. The three places must go on sharing the one
// constant.
const QString kNotFound = QStringLiteral("Not Found!");

// The new button joins the end of the row, so the order of the calls is the order on screen, left
// to right. The parent owns it; the returned pointer is only for connecting signals and changing
// its state.
QPushButton *button(QWidget *parent, QHBoxLayout *row, const QString &name, const QString &caption,
                    const QString &hint) {
  auto *b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  row->addWidget(b);
  return b;
}

}  // namespace VendaraWordProcessor_

// Builds the two bars and the extra menu items first, then reads the letter codes, and last fills
// the "Merge Fields" menu. The codes are read even when a menu file exists, because fieldValue
// falls back to them for names the file gives no data path. If loading the menu file fails,
// m_menuFile stays false and every field is looked up through the codes.
TfDataWordProcessor::TfDataWordProcessor(QWidget *parent) : TfWordProcessor(parent) {
  using namespace VendaraWordProcessor_;
  m_dataControls = new QWidget(this);
  m_dataControls->setObjectName(QStringLiteral("pDataControls"));
  auto *controls = new QHBoxLayout(m_dataControls);
  controls->setContentsMargins(6, 3, 6, 3);
  m_recordInfo = new QLabel(QStringLiteral("X of Y Documents"), m_dataControls);
  m_recordInfo->setObjectName(QStringLiteral("lRecordInfo"));
  controls->addWidget(m_recordInfo);
  const std::pair<const char *, const char *> moves[] = {
      {"dbNavFirst", "|<"}, {"dbNavPrior", "<"}, {"dbNavNext", ">"}, {"dbNavLast", ">|"}};
  auto *nav = new QWidget(m_dataControls);
  nav->setObjectName(QStringLiteral("dbNav"));
  auto *navRow = new QHBoxLayout(nav);
  navRow->setContentsMargins(0, 0, 0, 0);
  // The index is what MoveTo receives as its direction, so the order of the table above is fixed:
  // 0 first, 1 prior, 2 next, 3 last. Putting in an entry or swapping two of them means changing
  // the switch in MoveTo as well.
  for (int i = 0; i < 4; ++i) {
    auto *b = new QToolButton(nav);
    b->setObjectName(QString::fromLatin1(moves[i].first));
    b->setText(QString::fromLatin1(moves[i].second));
    connect(b, &QToolButton::clicked, this, [this, i] { MoveTo(i); });
    navRow->addWidget(b);
  }
  controls->addWidget(nav);
  controls->addStretch(1);
  m_dataButtons = new QWidget(this);
  m_dataButtons->setObjectName(QStringLiteral("pDataButtons"));
  auto *buttons = new QHBoxLayout(m_dataButtons);
  buttons->setContentsMargins(6, 3, 6, 3);
  connect(button(m_dataButtons, buttons, QStringLiteral("bbPrint"), QStringLiteral("Print"),
                 QStringLiteral("Print this letter")),
          &QPushButton::clicked, this, [this] { PrintCurrent(); });
  connect(button(m_dataButtons, buttons, QStringLiteral("bbPrintAll"), QStringLiteral("Print All"),
                 QStringLiteral("Print all Letters")),
          &QPushButton::clicked, this, [this] { PrintAll(); });
  connect(button(m_dataButtons, buttons, QStringLiteral("bbSaveAll"), QStringLiteral("Save All"), QString()),
          &QPushButton::clicked, this,
          [] { messageDlg(QStringLiteral("Save All not currently supported"), MsgType::Information, Ok); });
  // The e-mail buttons follow their actions (shown, enabled) as the records change.
  const auto emailButton = [&](const QString &name, const QString &actionName, const QString &caption,
                               const QString &hint, void (TfDataWordProcessor::*run)()) {
    auto *action = new QAction(caption, this);
    action->setObjectName(actionName);
    action->setToolTip(hint);
    QWidget::addAction(action);
    QPushButton *b = button(m_dataButtons, buttons, name, caption, hint);
    connect(b, &QPushButton::clicked, action, &QAction::trigger);
    // The button copies its state from the action on every change, so updateEmailActions sets only
    // the actions. Hiding or disabling the button directly would last only until the action next
    // changes.
    connect(action, &QAction::changed, b, [b, action] {
      b->setEnabled(action->isEnabled());
      b->setVisible(action->isVisible());
    });
    connect(action, &QAction::triggered, this, run);
    return action;
  };
  m_emailSingle = emailButton(QStringLiteral("bbEmail"), QStringLiteral("aSendEmailSingle"), QStringLiteral("Email"),
                              QStringLiteral("Email this letter"), &TfDataWordProcessor::EmailCurrent);
  m_emailAll = emailButton(QStringLiteral("bbEmailAll"), QStringLiteral("aSendEmailAll"), QStringLiteral("Email All"),
                           QStringLiteral("Email all Letters"), &TfDataWordProcessor::EmailAll);
  // This button has no action behind it, so updateEmailActions shows and hides the button itself.
  m_emailAttachments = button(m_dataButtons, buttons, QStringLiteral("bbEmailAttachments"), QStringLiteral("Attach"),
                              QStringLiteral("Files sent with every letter e-mailed"));
  connect(m_emailAttachments, &QPushButton::clicked, this, &TfDataWordProcessor::EmailAttachments);
  buttons->addStretch(1);
  m_layout->insertWidget(1, m_dataControls);
  m_layout->insertWidget(2, m_dataButtons);

  // File, Print Setup after Print.
  if (QAction *print = findChild<QAction *>(QStringLiteral("miFilePrint"))) {
    const QList<QAction *> items = m_fileMenu->actions();
    const qsizetype at = items.indexOf(print);
    QAction *setup = new QAction(QStringLiteral("Print Set&up..."), m_fileMenu);
    setup->setObjectName(QStringLiteral("miFilePrintSetup"));
    // A null position makes Qt append the item. With Print at index 4 of 5 items, 4 + 1 is not
    // below 5, so the new item goes at the end; with Print at index 2 it goes before the item at
    // index 3.
    m_fileMenu->insertAction(at + 1 < items.size() ? items.at(at + 1) : nullptr, setup);
    connect(setup, &QAction::triggered, this, [this] { PrintSetup(); });
  }

  QAction *image = m_insertMenu->addAction(QStringLiteral("&Image..."));
  image->setObjectName(QStringLiteral("miInsertImage"));
  connect(image, &QAction::triggered, this, [this] {
    QString file;
    if (!openFileName(QStringLiteral("Insert Image"), QStringLiteral("Pictures|*.png *.jpg *.jpeg"), file))
      return;
    QString error;
    const std::optional<Picture> picture = pictureFromFile(file, &error);
    if (!picture) {
      messageDlg(QStringLiteral("%1 could not be inserted: %2").arg(QFileInfo(file).fileName(), error), MsgType::Error,
                 Ok);
      return;
    }
    QTextCursor c = m_wp->textCursor();
    insertPicture(c, *picture);
  });
  m_insertPoints = m_viewMenu->addAction(QStringLiteral("Insert &Points"));
  m_insertPoints->setObjectName(QStringLiteral("miViewInsertPoints"));
  m_insertPoints->setCheckable(true);
  m_insertPoints->setChecked(true);
  connect(m_insertPoints, &QAction::toggled, this, [this](bool shown) {
    for (QTextDocument *part : m_doc.parts())
      setInsertPointsShown(part, shown);
    m_wp->viewport()->update();
  });
  // The date is taken once and kept while the form lives. It serves the merged values and the key
  // that recognises an activity already logged, so a run that passes midnight still uses a single
  // date.
  m_today = WordPr() ? WordPr()->Today() : QDate::currentDate();
  // The menu file names the fields and their data paths; without one, the letter codes do.
  try {
    // A database error is shown but does not stop the form from opening. The code list then stays
    // empty, and names the menu file does not resolve merge as kNotFound.
    m_codes = report::ReadLetterCodes(WordPr() ? WordPr()->PrintSystem : QString());
  } catch (const db::DbError &e) {
    messageDlg(QStringLiteral("Could not load the merge fields:\n%1").arg(e.message()), MsgType::Error, Ok);
  }
  const QString menuFile = MergeMenuFileName();
  if (QFileInfo::exists(menuFile)) {
    m_menuFile = loadMergeMenu(menuFile);
    return;
  }
  buildMergeMenu(m_codes);
}

// Fills m_entries and the menu from the file. An unusable file or one for another data module is
// refused as a whole, while failed lines and entries past the limit are only reported and the rest
// is still offered. The result becomes m_menuFile, which decides whether fieldValue looks at the
// entries at all.
bool TfDataWordProcessor::loadMergeMenu(const QString &fileName) {
  QFile file(fileName);
  const MergeMenu menu = file.open(QIODevice::ReadOnly) ? ReadMergeMenu(file.readAll()) : MergeMenu();
  const bool knownModule = menu.dataModule.compare(QLatin1String("TReportDS"), Qt::CaseInsensitive) == 0 ||
                           menu.dataModule.compare(QLatin1String("ReportDS"), Qt::CaseInsensitive) == 0;
  if (!menu.ok || !knownModule) {
    messageDlg(QStringLiteral("Could not load merge menus from file:\n%1").arg(fileName), MsgType::Error, Ok);
    return false;
  }
  for (int line : menu.failedLines)
    messageDlg(QStringLiteral("Failed on Line %1").arg(line), MsgType::Error, Ok);
  if (menu.skipped > 0)
    messageDlg(QStringLiteral("%1 merge fields past the first %2 of %3 were left out.")
                   .arg(menu.skipped)
                   .arg(kMergeMenuEntries)
                   .arg(fileName),
               MsgType::Warning, Ok);
  m_entries = menu.entries;
  QMenu *top = new QMenu(QStringLiteral("&Merge Fields"), this);
  top->setObjectName(QStringLiteral("MergeFields"));
  m_menuBar->insertMenu(m_formatMenu->menuAction(), top);
  QHash<QString, QMenu *> groups;
  for (const QString &group : menu.groups) {
    QMenu *sub = top->addMenu(group);
    sub->setObjectName(QStringLiteral("MergeFields") + group);
    groups.insert(group, sub);
  }
  for (const MergeMenuEntry &e : std::as_const(m_entries)) {
    // Qt reads a single ampersand in a caption as the shortcut mark, so "Rates & Taxes" is passed
    // as "Rates && Taxes" to show one ampersand. The look-up gives a null menu for a group that is
    // not in menu.groups, so this line relies on each entry's group being listed there.
    QAction *a = groups.value(e.group)->addAction(QString(e.caption).replace(u'&', QStringLiteral("&&")));
    a->setObjectName(QStringLiteral("mf") + e.mergeName);
    // The action keeps only the entry's number, and InsertEntry finds the entry again when the
    // item is chosen.
    const int number = e.number;
    connect(a, &QAction::triggered, this, [this, number] { InsertEntry(number); });
  }
  return true;
}

// The number is the one stored in the entry, not its position in m_entries. A text entry becomes a
// merge field carrying its merge name; any other valid kind becomes a picture carrying its data
// path, which refreshImages later resolves for each record.
void TfDataWordProcessor::InsertEntry(int number) {
  const auto it = std::find_if(m_entries.cbegin(), m_entries.cend(),
                               [number](const MergeMenuEntry &e) { return e.number == number; });
  if (it == m_entries.cend() || it->kind == MergeMenuEntry::Invalid) {
    messageDlg(QStringLiteral("Invalid Field Type"), MsgType::Error, Ok);
    return;
  }
  QTextCursor c = m_wp->textCursor();
  if (it->kind == MergeMenuEntry::Text) {
    insertMergeField(c, it->mergeName);
  } else {
    // The placeholder picture of the pictures folder, or a box named for the field.
    std::optional<Picture> picture = pictureFromFile(QDir(kivoIni().GetPicturesDir()).filePath(it->mergeName));
    if (!picture) {
      QImage box(240, 160, QImage::Format_RGB32);
      box.fill(QColor(0xE4, 0xEC, 0xF7));
      QPainter painter(&box);
      painter.setPen(Qt::darkGray);
      // A one-pixel outline is drawn one pixel beyond the rectangle's width and height. Shrinking
      // 240 by 160 to 239 by 159 puts the right and bottom edges on the last pixels, 239 and 159,
      // instead of outside the image.
      painter.drawRect(box.rect().adjusted(0, 0, -1, -1));
      painter.drawText(box.rect(), Qt::AlignCenter, it->mergeName);
      painter.end();
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      box.save(&buffer, "PNG");
      picture = Picture{};
      picture->data = png;
    }
    // The description is the only link between the picture and its data: refreshImages reads it as
    // a data path and passes over pictures without one. It is set for a picture from the folder
    // and for the drawn box alike.
    picture->description = it->dataPath;
    insertPicture(c, *picture);
  }
  // textCursor() hands out a copy, so the editor's own caret is moved only when the cursor is
  // given back here.
  m_wp->setTextCursor(c);
}

TfDataWordProcessor::~TfDataWordProcessor() = default;

// Used when there is no menu file. Submenus appear in the order in which their FileID first occurs
// in the codes, and codes with a blank FileID are gathered under "General". Choosing an item
// inserts a field carrying the code's display name, the same name fieldValue compares when
// merging.
void TfDataWordProcessor::buildMergeMenu(const QList<report::LetterCode> &codes) {
  QMenu *menu = new QMenu(QStringLiteral("&Merge Fields"), this);
  menu->setObjectName(QStringLiteral("MergeFields"));
  m_menuBar->insertMenu(m_formatMenu->menuAction(), menu);
  QHash<QString, QMenu *> groups;
  for (const report::LetterCode &code : codes) {
    const QString group = code.FileID.isEmpty() ? QStringLiteral("General") : code.FileID;
    QMenu *sub = groups.value(group);
    if (!sub) {
      sub = menu->addMenu(group);
      sub->setObjectName(QStringLiteral("MergeFields") + group);
      groups.insert(group, sub);
    }
    QAction *a = sub->addAction(code.Display_Name);
    a->setObjectName(QStringLiteral("mf") + code.Display_Name);
    const QString name = code.Display_Name;
    connect(a, &QAction::triggered, this, [this, name] {
      QTextCursor c = m_wp->textCursor();
      insertMergeField(c, name);
      m_wp->setTextCursor(c);
    });
  }
}

void TfDataWordProcessor::UpdateCaption() {
  setWindowTitle((m_merge ? QStringLiteral("Letter Writer - Merging - ") : QStringLiteral("Letter Writer - ")) +
                 QFileInfo(m_fileName).fileName());
}

// In merge mode the answer is yes without asking the base class; only a file opened for editing
// goes through its check.
bool TfDataWordProcessor::CanClose() { return m_merge || TfWordProcessor::CanClose(); }

QString TfDataWordProcessor::DataPathValue(const QString &path) const { return dataPathValue(path, DataContext()); }

// Splits the path at the first point: "Contact.Name" gives table "Contact" and field "Name", and
// "A.B.C" gives table "A" and field "B.C". "Contact" (no point) and ".Name" (point at 0) both give
// kNotFound, as do an unknown table and an unknown field.
QString TfDataWordProcessor::dataPathValue(const QString &path, const report::ReportDataContext &context) const {
  const int point = int(path.indexOf(QLatin1Char('.')));
  if (path.isEmpty() || point <= 0)
    return VendaraWordProcessor_::kNotFound;
  const QString table = path.left(point);
  const QString field = path.mid(point + 1);
  // The dataset is fetched through the virtual ReadDataset and not straight from the context,
  // because a derived form may first have to bring the table to the current record. Reading the
  // value without this step could give another record's data.
  db::Dataset *dataset = ReadDataset(context, table);
  if (!dataset || !dataset->hasField(field))
    return VendaraWordProcessor_::kNotFound;
  return report::LetterCodeValue({QString(), QString(), table, field}, context, m_today);
}

QString TfDataWordProcessor::FieldValue(const QString &name) const { return fieldValue(name, DataContext()); }

// Looks in the menu file's entries first, then in the letter codes. The first entry with this
// exact name, case included, and a data path settles the result, even when that path resolves to
// kNotFound; the codes are not tried after it.
QString TfDataWordProcessor::fieldValue(const QString &name, const report::ReportDataContext &context) const {
  if (m_menuFile) {
    for (const MergeMenuEntry &e : m_entries)
      if (e.mergeName == name && !e.dataPath.isEmpty())
        return dataPathValue(e.dataPath, context);
    // A field the menu file gives no data path (the date) merges as its letter code: templates
    // merge the same with the menu file as without it.
  }
  for (const report::LetterCode &code : m_codes) {
    if (code.Display_Name != name)
      continue;
    // Called for its effect alone: it brings the code's table to the current record before
    // LetterCodeValue reads through the context. A code with a blank FileID has no table to bring
    // along.
    if (!code.FileID.isEmpty())
      ReadDataset(context, code.FileID);
    return report::LetterCodeValue(code, context, m_today);
  }
  return VendaraWordProcessor_::kNotFound;
}

// Runs again for each record on the same document, over every part of it and not just the body.
// One context serves the fields and the pictures, so both come from the same record.
void TfDataWordProcessor::MergeRecord(bool images) {
  // The datasets are looked up once for the record, not once for each field.
  const report::ReportDataContext context = DataContext();
  for (QTextDocument *part : m_doc.parts())
    mergeFieldValues(part, [this, &context](const QString &name) -> std::optional<QString> {
      if (name == QLatin1String("PICTURE"))
        return std::nullopt;
      return fieldValue(name, context);
    });
  if (images)
    refreshImages(context);
  // A letter's merged values are no edit to undo.
  m_doc.body()->clearUndoRedoStacks();
  m_wp->viewport()->update();
}

// Treats each picture's description as a data path whose value is the name of an image file. When
// there is no description, no value, no such file or no readable picture in it, the picture in the
// letter is left standing.
void TfDataWordProcessor::refreshImages(const report::ReportDataContext &context) {
  for (QTextDocument *part : m_doc.parts()) {
    for (QTextBlock block = part->begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.charFormat().isImageFormat())
          continue;
        const std::optional<Picture> shown = pictureOf(part, fragment.charFormat().toImageFormat());
        if (!shown || shown->description.isEmpty())
          continue;
        const QString file = dataPathValue(shown->description, context);
        if (file.isEmpty() || file == VendaraWordProcessor_::kNotFound || !QFileInfo(file).isFile())
          continue;
        std::optional<Picture> picture = pictureFromFile(file);
        if (!picture)
          continue;
        // The freshly read picture knows nothing of its data path. Without this copy the next
        // record would find an empty description and never change the picture again.
        picture->description = shown->description;
        replacePicture(part, fragment.position(), *picture);
      }
    }
  }
}

QString TfDataWordProcessor::RecordInfo() const { return m_recordInfo->text(); }

void TfDataWordProcessor::updateRecordInfo() {
  // Comes before the early return, so the e-mail buttons are also brought up to date when there
  // are no records.
  updateEmailActions();
  db::Dataset *records = Records();
  if (!records || !records->isActive()) {
    m_recordInfo->setText(QStringLiteral("No Data"));
    return;
  }
  m_recordInfo->setText(QStringLiteral("%1 of %2 Documents").arg(records->recNo()).arg(records->recordCount()));
}

void TfDataWordProcessor::updateEmailActions() {
  db::Dataset *recipient = RecipientDataset();
  // Mailer() may create the mailer, so it is asked only when the form has a recipient table.
  // Without one, the e-mail buttons are hidden and everything below short-circuits on the null
  // mailer before touching the recipient.
  TMergedLetterMailer *mailer = recipient ? Mailer() : nullptr;
  for (QAction *a : {m_emailSingle, m_emailAll})
    a->setVisible(mailer != nullptr);
  m_emailAttachments->setVisible(mailer != nullptr);
  db::Dataset *records = Records();
  const bool rows = records && records->isActive() && !records->isEmpty();
  // "Email" needs an address for this letter; "Email All" more than one letter.
  m_emailSingle->setEnabled(mailer && rows && recipient->isActive() && !recipient->isEmpty() &&
                            TMergedLetterMailer::AddressPasses(mailer->RecipientAddress(), true));
  m_emailAll->setEnabled(mailer && rows && records->recordCount() > 1);
}

void TfDataWordProcessor::EmailCurrent() {
  TMergedLetterMailer *mailer = Mailer();
  if (!mailer)
    return;
  mailer->EmailCurrent();
  // Adds to the flag and never clears it: a letter printed earlier still counts after an e-mail
  // that was not sent.
  m_done = m_done || mailer->Done();
}

void TfDataWordProcessor::EmailAll() {
  TMergedLetterMailer *mailer = Mailer();
  if (!mailer)
    return;
  mailer->EmailAll();
  m_done = m_done || mailer->Done();
  // The send moves through the records, so the position, the count and the buttons are worked out
  // again afterwards.
  updateRecordInfo();
}

void TfDataWordProcessor::EmailAttachments() {
  if (TMergedLetterMailer *mailer = Mailer())
    ShowEmailAttachments(mailer->Attachments);
}

void TfDataWordProcessor::MoveTo(int which) {
  db::Dataset *records = Records();
  if (!records || !records->isActive())
    return;
  switch (which) {
  case 0: records->first(); break;
  case 1: records->prior(); break;
  case 2: records->next(); break;
  default: records->last(); break;
  }
  MergeRecord(true);
  updateRecordInfo();
}

// The order matters. The mode is set first because the caption depends on it, and the file is
// opened before the mailer is asked for, since the mailer is tied to the file name. Merging() must
// precede the first MergeRecord, and the modified mark is cleared last because merging itself
// changes the document.
bool TfDataWordProcessor::Load(const QString &fileName, bool merge) {
  m_merge = merge;
  m_done = false;
  m_dataControls->setVisible(merge);
  m_dataButtons->setVisible(merge);
  // A merged letter holds one addressee's values: it is never saved over its template (Save As a
  // file of its own stays).
  if (QAction *save = findChild<QAction *>(QStringLiteral("miFileSave"))) {
    save->setVisible(!merge);
    save->setEnabled(!merge);
  }
  if (!OpenFile(fileName))
    return false;
  // The parts are set here directly as well as through the menu item below, because a checkable
  // action signals only a change of state. Loading a second file in the same mode would otherwise
  // leave its insert points untouched.
  for (QTextDocument *part : m_doc.parts())
    setInsertPointsShown(part, !merge);
  m_insertPoints->setChecked(!merge);
  UpdateCaption();
  // Files attached for an earlier showing do not go with these letters.
  if (TMergedLetterMailer *mailer = merge ? Mailer() : nullptr)
    mailer->Attachments.clear();
  Merging(merge);
  if (merge) {
    // Older templates carry a stray " FullName]" after the salesperson's name.
    for (QTextCursor c = m_doc.body()->find(QStringLiteral(" FullName]"), 0); !c.isNull();
         c = m_doc.body()->find(QStringLiteral(" FullName]"), c))
      c.removeSelectedText();
    db::Dataset *records = Records();
    if (records && records->isActive())
      records->first();
    MergeRecord(true);
    updateRecordInfo();
  }
  m_doc.body()->setModified(false);
  return true;
}

// The result tells whether a letter went out, not whether the file opened: closing the window
// without printing or sending gives false. With printOnly no window or printer dialog is shown,
// and one letter is printed to the default printer, in merge mode that of the first record.
bool TfDataWordProcessor::Open(const QString &fileName, bool merge, bool printOnly) {
  if (!Load(fileName, merge))
    return false;
  if (printOnly) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Vendara Letter"));
    if (!printer.isValid()) {
      messageDlg(QStringLiteral("There is no printer to print on: choose one, or a file."), MsgType::Error, Ok);
      return false;
    }
    RichPrintJob job(printer);
    // Finish is asked only after the letter was laid out, and both must succeed before the letter
    // is logged and counted as done.
    if (PrintInto(job) && job.Finish()) {
      LogLetterActivity();
      m_done = true;
    }
    return m_done;
  }
  exec();
  return m_done;
}

bool TfDataWordProcessor::PrintCurrent() {
  if (!Print())
    return false;
  LogLetterActivity();
  m_done = true;
  return true;
}

// Prints the whole selection as one print job, merging each row into the same document in turn. A
// true result means that at least one letter has been printed or e-mailed since the file was
// loaded, so it can be true after a cancelled or failed run.
bool TfDataWordProcessor::PrintAll() {
  if (messageDlg(QStringLiteral("Print all Documents"), MsgType::Confirmation, YesNo) != Yes)
    return false;
  db::Dataset *records = Records();
  if (!records || !records->isActive() || records->isEmpty()) {
    messageDlg(QStringLiteral("No Data"), MsgType::Information, Ok);
    return false;
  }
  QPrinter printer(QPrinter::HighResolution);
  if (!AskLetterPrinter(printer))
    return false;
  bool failed = false;
  {
    RichPrintJob job(printer);
    m_printingAll = true;
    // Set up before WalkingRows(true), so that an exception there or in the run still clears the
    // flag and releases what was held. On the normal path it fires at the end of this block,
    // before WalkingRows(false) is called.
    const auto walked = qScopeGuard([this] {
      m_printingAll = false;
      RowsWalked();
    });
    WalkingRows(true);
    // Each letter merges from the report data module and this form's document: the run stays on
    // this thread, the window painting and Cancel heard after each committed batch.
    runJobHere(pleaseWaitView(QStringLiteral("Printing Letters")), [&](ProgressSink &progress) {
      TLetterRun run(progress, records->recordCount(), LetterActivities());
      // Cancel is looked at between letters, never within one, so a letter that was begun is
      // printed and logged whole.
      for (records->first(); !records->eof() && !progress.cancelled(); records->next()) {
        run.Begin();
        MergeRecord(true);
        if (!PrintInto(job)) {
          failed = true;
          break;
        }
        // Logged as each letter is printed, so a stop part-way leaves the printed ones logged.
        LogLetterActivity();
        m_done = true;
        // The window shows where the run stands a few times a second, not at every letter.
        if (run.Done())
          updateRecordInfo();
      }
      // Reached after a cancel or a printer failure too, since both only leave the loop.
      run.End();
    });
    // Finish stands first on purpose: with the operands swapped, a failure in the loop would
    // short-circuit and the job would never be finished.
    failed = !job.Finish() || failed;
  }
  WalkingRows(false);
  updateRecordInfo();
  if (failed) {
    messageDlg(QStringLiteral("The letters could not be printed: the printer reported an error."), MsgType::Error, Ok);
    return m_done;
  }
  if (messageDlg(QStringLiteral("Print Finished, close?"), MsgType::Confirmation, YesNo) == Yes)
    accept();
  return m_done;
}

// Makes the report data module when none exists yet, because merging, the mailer and the logging
// all use it without a check of their own.
TfVendaraWordProcessor::TfVendaraWordProcessor(QWidget *parent) : TfDataWordProcessor(parent) {
  setObjectName(QStringLiteral("TfVendaraWordProcessor"));
  if (!ReportDS())
    Create_ReportDS();
  OpenLetterSalesperson(*ReportDS());
}

db::Dataset *TfVendaraWordProcessor::Records() const { return ReportDS() ? &ReportDS()->Tmp : nullptr; }

report::ReportDataContext TfVendaraWordProcessor::DataContext() const {
  // Built for each record it would cost a look-up of every dataset and a read of the calendar.
  if (!m_context || m_contextOf != ReportDS()) {
    // Rebuilt when the module is not the one the context was taken from. The QPointer turns null
    // when that module is destroyed, so a new module at the same address is not mistaken for the
    // old one.
    m_context = report::reportDataContext(*ReportDS());
    m_contextOf = ReportDS();
  }
  return *m_context;
}

// Follow brings a table that was set aside to the current row, and must happen before any field of
// it is read. An unknown name gives null, which dataPathValue turns into kNotFound.
db::Dataset *TfVendaraWordProcessor::ReadDataset(const report::ReportDataContext &context, const QString &name) const {
  db::Dataset *dataset = context.dataset(name);
  if (dataset && ReportDS())
    ReportDS()->Follow(*dataset);
  return dataset;
}

void TfVendaraWordProcessor::Merging(bool merge) {
  // A new file reads the module afresh (the calendar among it).
  m_context.reset();
  if (merge)
    ReportDS()->SetAsideLinkedTables();
  else
    ReportDS()->FollowAll();
}

// The current row decides the addressee: TypeID "L" takes the Vendor table, while any other value,
// or a selection that is closed or empty, takes Contact. The table is followed before it is
// returned, so callers read the row that belongs to the letter. The casts give both branches one
// common type.
db::Dataset *TfVendaraWordProcessor::recipients() const {
  TReportDS *report = ReportDS();
  const bool listingLetter = report->Tmp.isActive() && !report->Tmp.isEmpty() &&
                             report->Tmp.field(QStringLiteral("TypeID")).asString() == QLatin1String("L");
  return &report->Follow(listingLetter ? static_cast<db::Dataset &>(report->Vendor)
                                       : static_cast<db::Dataset &>(report->Contact));
}

TfVendaraWordProcessor::~TfVendaraWordProcessor() {
  // Whatever reads the module next sees every linked table at the current row.
  if (ReportDS())
    ReportDS()->FollowAll();
}

void TfVendaraWordProcessor::MergeRecord(bool refreshImages) {
  TfDataWordProcessor::MergeRecord(refreshImages);
  // The salesperson may differ from letter to letter. Print All sends nothing: the sender is read
  // once it has walked the rows.
  if (m_mailer && !m_printingAll)
    m_mailer->ReadSender();
}

void TfVendaraWordProcessor::WalkingRows(bool walking) {
  if (walking) {
    // Only the tables the letter names follow the rows (the sender's salesperson, read for the
    // e-mail buttons, need not be read again for every letter); the letters' contacts are read
    // at once.
    ReportDS()->SetAsideLinkedTables();
    ReportDS()->ReadRowsAhead();
    return;
  }
  // Catches up on what MergeRecord left out while PrintingAll() was set: one read for the row the
  // walk ended on.
  if (m_mailer)
    m_mailer->ReadSender();
}

void TfVendaraWordProcessor::RowsWalked() noexcept {
  // The contacts read ahead would otherwise stand for their rows until CONTACT changes here, and
  // hide another workstation's changes.
  if (ReportDS())
    ReportDS()->ReleaseRowsReadAhead();
}

// Keeps one mailer for each loaded file. Asking again for the same file returns the same object
// with its settings, and another file name replaces it. The callbacks capture this form, which is
// sound because the form owns the mailer.
TMergedLetterMailer *TfVendaraWordProcessor::Mailer() {
  if (m_mailer && m_mailerFile == m_fileName)
    return m_mailer.get();
  m_mailerFile = m_fileName;
  m_mailer = std::make_unique<TMergedLetterMailer>(m_fileName, *ReportDS());
  // The letter is this form's document as merged for the row, sent as the user sees it.
  m_mailer->RichLetter = [this]() -> const QTextDocument * { return m_doc.body(); };
  // The row's letter paints while its mail goes (the send runs as a job, every window painting).
  m_mailer->RowChanged = [this] {
    MergeRecord(true);
    updateRecordInfo();
    m_wp->viewport()->update();
  };
  m_mailer->LogLetter = [this](const QString &description) { LogLetterActivity(description); };
  return m_mailer.get();
}

void TfVendaraWordProcessor::LogLetterActivity(const QString &description) {
  // A given description is put into sentence case: "LETTER SENT" becomes "Letter sent". A single
  // character is only lowered, and an empty description takes its text from the file name.
  const QString text = description.isEmpty() ? LetterActivityDescription(m_fileName) : [&description] {
    QString d = description.toLower();
    if (d.size() > 1)
      d[0] = d.at(0).toUpper();
    return d;
  }();
  db::Dataset *recipient = recipients();
  TReportDS *report = ReportDS();
  // Code 0 stands for no contact, and likewise for no listing below, so the activity is still
  // added when either is absent.
  const int contact =
      recipient->isActive() && !recipient->isEmpty() ? recipient->field(QStringLiteral("Code")).asInteger() : 0;
  const int listing =
      report->Tmp.isActive() && !report->Tmp.isEmpty() ? report->Tmp.field(QStringLiteral("Listing")).asInteger() : 0;
  // The same letter printed twice in one sitting is one activity.
  const QString key = QStringLiteral("%1|%2|%3|%4").arg(contact).arg(listing).arg(m_today.toString(Qt::ISODate), text);
  // Contact, listing, date and text must all match to count as a repeat, so the same letter for
  // another listing is logged. The set lives as long as the form and is not cleared by Load.
  if (m_logged.contains(key))
    return;
  m_logged.insert(key);
  LetterActivities()->AddNow(contact, listing, QStringLiteral("L"), false, true, text);
}

// Made at first use and then shared: Print All gives this same object to its run, so activities
// added by LogLetterActivity fall into the run's batches. A separate adder would bypass them.
TActivityAdder *TfVendaraWordProcessor::LetterActivities() {
  if (!m_activities)
    m_activities = std::make_unique<TActivityAdder>();
  return m_activities.get();
}

namespace VendaraWordProcessor_ {
// While this is empty, MergeMenuFileName works out the path itself; setting it back to empty
// restores that.
QString g_menuFile;
}

QString MergeMenuFileName() {
  if (!VendaraWordProcessor_::g_menuFile.isEmpty())
    return VendaraWordProcessor_::g_menuFile;
  // Beside the program when an installation put one there, else the letters folder's (the
  // shipped one is put there at start).
  const QFileInfo program(QCoreApplication::applicationFilePath());
  // Only the last suffix is dropped: "office.exe" gives "office.menu", and "office.2.exe" gives
  // "office.2.menu".
  const QString name = program.completeBaseName() + QStringLiteral(".menu");
  const QString beside = program.dir().filePath(name);
  // The folder and the name are simply joined, so GetWPDir() has to end with a separator. The path
  // may name a file that does not exist; the constructor checks before loading it.
  return QFileInfo::exists(beside) ? beside : kivoIni().GetWPDir() + name;
}

void SetMergeMenuFileName(const QString &fileName) { VendaraWordProcessor_::g_menuFile = fileName; }

// The form lives only for this call, so its mailer settings and its record of logged letters start
// afresh each time. The result is also true when a letter was e-mailed.
bool ShowWordVendaraProcessor(const QString &letterFile, bool merge, bool printOnly) {
  TfVendaraWordProcessor form;
  return form.Open(letterFile, merge, printOnly);
}

void ShowWordProcessor(const QString &letterFile, bool merge, bool printOnly) {
  ShowWordVendaraProcessor(letterFile, merge, printOnly);
}

}  // namespace kivo

#include "moc_VendaraWordProcessor.cpp"
