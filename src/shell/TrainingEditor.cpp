// "The Learning Centre" window over the guide list.
#include "shell/TrainingEditor.h"

#include "common/Dialogs.h"
#include "data/core/Training.h"
#include "db/DbError.h"
#include "db/Field.h"
#include "shell/TrainingFlashPlayer.h"
#include "ui/DataBindings.h"
#include "ui/DatasetModel.h"
#include "ui/SelectString.h"
#include "ui/webget.h"
#include "ui_TrainingEditor.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStyle>
#include <QTemporaryFile>

namespace kivo {

namespace trainingeditor {

const QString kCaption = QStringLiteral("The Learning Centre");

// The grid's columns: field, title, shown only while editing.
struct GuideColumn {
  // Field name in the guide list. SetEditMode looks the column up by it, so hiding does not depend
  // on the column's position in the table below.
  const char *field;
  const char *title;
  bool editingOnly;
};
// Table order is the grid's column order. The constructor and SetEditMode both walk this table, so
// a new column needs only a row here.
constexpr GuideColumn kColumns[] = {
    {"Description", "Description", false}, {"FileName", "FileName", true},    {"ChangeDate", "ChangeDate", false},
    {"FilePresent", "Present", false},     {"FileCurrent", "Current", false}, {"URL", "URL", true},
    {"SequenceNumber", "Order", true},     {"Level", "Level", true},          {"KeyWords", "KeyWords", true},
};

// The skill levels as the drop-down offers them: item i is level i.
struct SkillLevel {
  const char *name;
  // An empty note gives a one-line entry in the drop-down. It must not be null, because the
  // constructor reads its first character.
  const char *note;
  QStyle::StandardPixmap icon;
};
// Position carries the meaning: the chosen index goes straight to SetLevel(), and Level() comes
// back as an index. Picking "College" sends 3, so reordering the rows would change what is
// filtered.
constexpr SkillLevel kLevels[] = {
    {"Any Level", "", QStyle::SP_DialogHelpButton},
    {"Kindergarten", "(Introduction)", QStyle::SP_ArrowRight},
    {"School", "(Basics)", QStyle::SP_MediaSeekForward},
    {"College", "(Intermediate)", QStyle::SP_FileDialogDetailedView},
    {"University", "(Advanced)", QStyle::SP_DialogApplyButton},
};

// The file-type icons in the module's order: Unknown, Web Page, Acrobat, Flash, Video.
QIcon fileTypeIcon(const QStyle *style, int index) {
  static constexpr QStyle::StandardPixmap kIcons[] = {QStyle::SP_FileIcon, QStyle::SP_DriveNetIcon,
                                                      QStyle::SP_FileDialogContentsView, QStyle::SP_MediaPlay,
                                                      QStyle::SP_MediaVolume};
  // An index outside 0 to 4 falls back to the first icon: 7 gives the plain file icon and never
  // reads past the array.
  return style->standardIcon(kIcons[index >= 0 && index < 5 ? index : 0]);
}

}  // namespace trainingeditor

// The training module belongs to the caller and must outlive this window, whose destructor still
// calls it. The widgets are filled from the module before their signals are connected, so opening
// the window does not count as a user's choice.
TfTrainingEditor::TfTrainingEditor(T__dmTraining &training, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfTrainingEditor>()), m_training(training) {
  ui->setupUi(this);
  m_source.setDataSet(&m_training.List());

  for (int i = 0; i < int(std::size(trainingeditor::kLevels)); ++i) {
    const auto &level = trainingeditor::kLevels[i];
    // A level with a note takes two lines, for example "School" above "(Basics)"; "Any Level" has
    // an empty note and stays on one.
    const QString text = *level.note
                             ? QStringLiteral("%1\n%2").arg(QLatin1String(level.name), QLatin1String(level.note))
                             : QString::fromLatin1(level.name);
    ui->cbLevel->addItem(style()->standardIcon(level.icon), text);
    ui->cbLevel->setItemData(i, QSize(180, 50), Qt::SizeHintRole);
  }
  ui->cbLevel->setCurrentIndex(m_training.Level());
  // The box only tells a limit from no limit, so any non-zero RecentLimit() shows as checked.
  ui->cbRecent->setChecked(m_training.RecentLimit() != 0);
  ui->eKeywords->setText(m_training.Keywords().join(QLatin1Char(',')));

  m_model = new DatasetModel(&m_source, this);
  QStringList fields, titles;
  for (const auto &c : trainingeditor::kColumns) {
    fields << QString::fromLatin1(c.field);
    titles << QString::fromLatin1(c.title);
  }
  m_model->setColumns(fields, titles);
  ui->dbgGuides->setModel(m_model);
  new GridLink(ui->dbgGuides, m_model);
  ui->dbgGuides->horizontalHeader()->setStretchLastSection(true);
  bindField(ui->dbmLongDescription, &m_source, QStringLiteral("LongDescription"));

  connect(&m_source, &DataSource::recordChanged, this, [this] { updateFileInfo(); });
  connect(&m_source, &DataSource::dataChanged, this, [this] {
    updateFileInfo();
    updateButtons();
  });
  connect(&m_source, &DataSource::stateChanged, this, [this] { updateButtons(); });
  // The list counts a post as a change only after the dataset has told its widgets: look again
  // once the post is over.
  connect(
      &m_source, &DataSource::stateChanged, this, [this] { updateButtons(); }, Qt::QueuedConnection);
  connect(ui->eKeywords, &QLineEdit::textChanged, this, [this] { updateButtons(); });

  // Turns a member function into a slot that runs inside reportingDataErrors. The action pointer
  // is captured by value, because the slot outlives this constructor's locals.
  auto step = [this](void (TfTrainingEditor::*action)()) {
    return [this, action] { reportingDataErrors([this, action] { (this->*action)(); }); };
  };
  connect(ui->bbPlay, &QPushButton::clicked, this, step(&TfTrainingEditor::Play));
  connect(ui->bbDownload, &QPushButton::clicked, this, step(&TfTrainingEditor::Download));
  connect(ui->bbDownloadList, &QPushButton::clicked, this, step(&TfTrainingEditor::DownloadList));
  connect(ui->bbSave, &QPushButton::clicked, this, step(&TfTrainingEditor::Save));
  connect(ui->bbSearchKeywords, &QPushButton::clicked, this, step(&TfTrainingEditor::SearchKeywords));
  connect(ui->eKeywords, &QLineEdit::returnPressed, this, step(&TfTrainingEditor::SearchKeywords));
  connect(ui->bbPickKeywords, &QToolButton::clicked, this, step(&TfTrainingEditor::PickKeywords));
  connect(ui->bbClearKeywords, &QToolButton::clicked, this, step(&TfTrainingEditor::ClearKeywords));
  connect(ui->bbClearAll, &QPushButton::clicked, this, step(&TfTrainingEditor::ClearAllSelections));
  connect(ui->bbGettingStarted, &QPushButton::clicked, this, step(&TfTrainingEditor::GettingStarted));
  // activated fires only when the user picks an entry, not on setCurrentIndex(), so the
  // constructor and ClearAllSelections() can move the drop-down without calling SetLevel().
  connect(ui->cbLevel, &QComboBox::activated, this,
          [this](int index) { reportingDataErrors([this, index] { m_training.SetLevel(index); }); });
  connect(ui->cbRecent, &QCheckBox::clicked, this, [this] {
    // The module's limit decides the new value, not the box: 0 becomes 10, and anything else
    // becomes 0.
    reportingDataErrors([this] { m_training.SetRecentLimit(m_training.RecentLimit() == 0 ? 10 : 0); });
    // Read back from the module, so the box shows the limit really in force even if the change did
    // not go through. setChecked() does not emit clicked, so this does not loop.
    ui->cbRecent->setChecked(m_training.RecentLimit() != 0);
  });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::accept);

  // Video guides play in the player window; it lives until the user closes it or the Learning
  // Centre. It belongs to this window, which runs modally: any other window would be shut out
  // of the mouse and keys while the Learning Centre is open.
  m_training.SetVideoPlayer([this](const QString &file) {
    auto *player = new TfTrainingFlashPlayer(file, this);
    player->showMaximized();
  });

  // Needs the model and its columns, which exist by now, since it looks up the columns to hide.
  SetEditMode(m_training.Editing());
  updateFileInfo();
  updateButtons();
  adjustSize();
}

// The video callback captures this window. The module lives on after it, so the callback is
// emptied here; otherwise a later call would use a destroyed window.
TfTrainingEditor::~TfTrainingEditor() { m_training.SetVideoPlayer({}); }

// Switches the grid, the long description and the Save button together. May be called again at any
// time after construction, as RunLearningCentre() does.
void TfTrainingEditor::SetEditMode(bool on) {
  m_editMode = on;
  m_model->setReadOnly(!on);
  for (const auto &c : trainingeditor::kColumns)
    if (c.editingOnly)
      ui->dbgGuides->setColumnHidden(m_model->columnOfField(QString::fromLatin1(c.field)), !on);
  ui->dbgGuides->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                          QAbstractItemView::AnyKeyPressed
                                    : QAbstractItemView::NoEditTriggers);
  ui->dbmLongDescription->setReadOnly(!on);
  ui->bbSave->setVisible(on);
  updateButtons();
}

void TfTrainingEditor::updateFileInfo() {
  db::MemDataset &list = m_training.List();
  // bof and eof together mean there is no current record, either because the list is empty or
  // because the filter leaves nothing. Fields are read only when there is one.
  const bool any = list.isActive() && !(list.bof() && list.eof());
  int icon = 0;
  // FileTypeName gives the type's text and sets the icon index through the pointer; without a
  // record the text is empty and the picture is cleared.
  const QString type = any ? T__dmTraining::FileTypeName(list.field("SourceURL").asString(), &icon) : QString();
  ui->lFileType->setText(type);
  ui->iFileType->setPixmap(any ? trainingeditor::fileTypeIcon(style(), icon).pixmap(32, 32) : QPixmap());
  updateButtons();
}

void TfTrainingEditor::updateButtons() {
  db::MemDataset &list = m_training.List();
  const bool any = list.isActive() && !(list.bof() && list.eof());
  ui->bbDownload->setEnabled(any && !list.field("FileName").asString().trimmed().isEmpty());
  // Save is also offered while a record is still being edited or inserted, before its changes
  // count as pending.
  ui->bbSave->setEnabled(m_training.HasPendingChanges() || list.state() != db::DatasetState::Browse);
  ui->bbClearKeywords->setEnabled(!ui->eKeywords->text().isEmpty());

  QString state;
  // A read error comes before the empty-list message. An empty list under a filter gets no
  // message, since the guides may only be filtered out.
  if (!m_training.LoadError().isEmpty())
    state = QStringLiteral(
                "The list of guides \"%1\" could not be read: %2. \"Download latest list of Guides\" "
                "fetches a new one from %3")
                .arg(QDir::toNativeSeparators(m_training.ListFile()), m_training.LoadError(), m_training.WebFolder());
  else if (list.recordCount() == 0 && !list.filtered())
    state = QStringLiteral(
                "There is no list of guides on this computer yet (%1). \"Download latest list of Guides\" "
                "fetches it from %2")
                .arg(QDir::toNativeSeparators(m_training.ListFile()), m_training.WebFolder());
  ui->lListState->setText(state);
  ui->lListState->setVisible(!state.isEmpty());
}

void TfTrainingEditor::refreshCurrent() {
  db::MemDataset &list = m_training.List();
  // The place is taken before the refresh. If the bookmark is invalid or its record can no longer
  // be reached, the first record becomes current.
  const db::Bookmark here = list.bookmark();
  list.refresh();
  if (!here.isValid() || !list.gotoBookmark(here))
    list.first();
  updateFileInfo();
}

void TfTrainingEditor::Play() {
  db::MemDataset &list = m_training.List();
  if (list.bof() && list.eof()) {
    showMessage(QStringLiteral("There is no Training Guide selected to play."), trainingeditor::kCaption);
    return;
  }
  // A guide without a file name skips both questions and goes straight to PlayGuide().
  if (!list.field("FileName").asString().trimmed().isEmpty()) {
    const bool present = list.field("FilePresent").asBoolean();
    // Only a notice: the local copy still plays afterwards. A guide that is not present gets the
    // question below instead.
    if (present && !list.field("FileCurrent").asBoolean())
      showMessage(QStringLiteral("A Newer version of this Training Guide exists, you may want to download this one"),
                  trainingeditor::kCaption);
    if (!present &&
        !confirm(QStringLiteral("You do not have the Training Guide stored locally, do you wish to attempt to play it "
                                "from the internet (it is recommended that you download it first"),
                 trainingeditor::kCaption))
      return;
  }
  m_training.PlayGuide();
}

void TfTrainingEditor::Download() {
  db::MemDataset &list = m_training.List();
  if (list.bof() && list.eof())
    return;
  // An open edit is posted first, so the checks and the download below work from the stored
  // record.
  if (list.state() != db::DatasetState::Browse)
    list.post();
  if (list.field("FileCurrent").asBoolean() &&
      !confirm(QStringLiteral("It looks like you have the latest version, are you sure you still want to download?"),
               trainingeditor::kCaption))
    return;
  // An empty answer means the download may go ahead; otherwise the text is the reason shown to the
  // user.
  const QString why = m_training.CheckDownload();
  if (!why.isEmpty()) {
    showMessage(why, trainingeditor::kCaption);
    return;
  }
  QDir().mkpath(m_training.LocalFolder());
  const WebGetResult result =
      WebGetFile(list.field("SourceURL").asString(), list.field("FullFileName").asString(), true);
  if (!result.ok)
    showMessage(QStringLiteral("The guide could not be downloaded from %1: %2")
                    .arg(result.source, result.message.isEmpty() ? QStringLiteral("cancelled") : result.message),
                trainingeditor::kCaption);
  // Runs after a failed or cancelled download too, so the grid and buttons are brought up to date
  // either way.
  refreshCurrent();
}

void TfTrainingEditor::DownloadList() {
  db::MemDataset &list = m_training.List();
  // Posting comes before the pending-changes question, so that an edit still open in the grid is
  // counted in it.
  if (list.state() != db::DatasetState::Browse)
    list.post();
  if (m_training.HasPendingChanges() &&
      !confirm(QStringLiteral("The list has changes that are not saved; the downloaded list replaces them. "
                              "Download the latest list anyway?"),
               trainingeditor::kCaption))
    return;
  QDir().mkpath(m_training.LocalFolder());
  QString temporary;
  {
    // A name beside the list, so the finished file replaces the list by a rename.
    QTemporaryFile file(m_training.LocalFolder() + QStringLiteral("download-XXXXXX.xml"));
    // The file object closes at the end of this block, but its file must stay: it holds the unique
    // name that the download then writes to. From here on, removing it is up to this code.
    file.setAutoRemove(false);
    if (!file.open()) {
      showMessage(QStringLiteral("The list of guides cannot be fetched: the folder %1 cannot be written (%2)")
                      .arg(QDir::toNativeSeparators(m_training.LocalFolder()), file.errorString()),
                  trainingeditor::kCaption);
      return;
    }
    temporary = file.fileName();
  }
  const WebGetResult result = WebGetFile(m_training.ListSourceURL(), temporary, true);
  if (!result.ok) {
    // Automatic removal is off, so a failed download would otherwise leave its temporary file in
    // the folder.
    QFile::remove(temporary);
    showMessage(
        QStringLiteral("The list of guides could not be fetched from %1: %2. The list on this computer is kept.")
            .arg(result.source, result.message.isEmpty() ? QStringLiteral("cancelled") : result.message),
        trainingeditor::kCaption);
    updateButtons();
    return;
  }
  QString error;
  if (!m_training.InstallDownloadedList(temporary, &error))
    showMessage(error, trainingeditor::kCaption);
  // Applied whether or not the new list was installed, so the list shown again follows the chosen
  // level, keywords and recent limit.
  m_training.ApplyFilter();
  updateFileInfo();
}

void TfTrainingEditor::Save() {
  m_training.SaveList();
  updateButtons();
}

// The module gets the words in upper case while the box keeps what was typed: "intro,Menu" is
// searched as "INTRO,MENU".
void TfTrainingEditor::SearchKeywords() { m_training.SetKeywords(ui->eKeywords->text().toUpper()); }

void TfTrainingEditor::PickKeywords() {
  QStringList words;
  m_training.CollectKeywords(words);
  words.sort(Qt::CaseInsensitive);
  TfSelectStrings chooser(this);
  QString chosen;
  // Leaving the chooser without a choice keeps both the box and the current search as they were.
  if (!chooser.SelectStrings(words, chosen, 3, true))
    return;
  ui->eKeywords->setText(chosen);
  // setText() does not emit returnPressed, so the search has to be started here.
  SearchKeywords();
}

void TfTrainingEditor::ClearKeywords() {
  ui->eKeywords->clear();
  SearchKeywords();
}

// Changing these widgets from code does not run the level or recent handlers, so ClearSelections()
// resets the module's side. Both halves are needed to keep window and filter in step.
void TfTrainingEditor::ClearAllSelections() {
  ui->cbLevel->setCurrentIndex(0);
  ui->eKeywords->clear();
  m_training.ClearSelections();
  ui->cbRecent->setChecked(false);
}

void TfTrainingEditor::GettingStarted() {
  // Clearing first matters: a level or recent limit left in place could hide some of the guides
  // found by the keyword.
  ClearAllSelections();
  ui->eKeywords->setText(QStringLiteral("GETTING STARTED"));
  SearchKeywords();
}

void RunLearningCentre(T__dmTraining &training, QWidget *parent) {
  TfTrainingEditor editor(training, parent);
  editor.SetEditMode(training.Editing());
  // Blocks until the window closes. The editor is a local object, so its destructor then detaches
  // the video callback before control returns to the caller.
  editor.exec();
}

}  // namespace kivo

#include "moc_TrainingEditor.cpp"
