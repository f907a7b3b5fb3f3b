/*
 * Lists the letters or e-mail templates in three folders of a synchronisation server and copies a
 * chosen one to this computer. fetchLists asks the server and fills m_names with one list per tab;
 * showList then builds the visible rows from m_names and the local folder without a server call.
 * Changing the tab therefore just redraws, while changing the file type fetches again first.
 * GetLetter downloads the selected row and redraws, so that its colour follows what is now on
 * disk.
 */
#include "exchange/SyncroServerGetLetters.h"

#include "exchange/SyncroFileItemDelegate.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "db/DbError.h"
#include "sync/SyncError.h"
#include "sync/SyncroServerData.h"
#include "ui/TaskError.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Accepts all three line ends. "\r\n" stands first in the pattern so that a Windows line end is
// taken as one break, and lines of blanks alone are dropped.
QStringList letterLines(const QString &text) {
  QStringList out;
  for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts))
    if (!line.trimmed().isEmpty())
      out << line.trimmed();
  return out;
}

}  // namespace

TfSyncroServerGetLetters::TfSyncroServerGetLetters(sync::T__dmSyncroServer &server, QWidget *parent)
    : QDialog(parent), m_server(server) {
  setObjectName(QStringLiteral("fSyncroServerGetLetters"));
  setWindowTitle(QStringLiteral("Synchro Server - Get Letters"));
  auto *layout = new QVBoxLayout(this);
  m_tabs = new QTabBar(this);
  m_tabs->setObjectName(QStringLiteral("tcLetterTypes"));
  // The tabs must keep the order of SubFolders(), since the tab index selects both the folder and
  // the entry of m_names.
  for (const char *tab : {"Contacts", "Vendors", "Sales"})
    m_tabs->addTab(QString::fromLatin1(tab));
  layout->addWidget(m_tabs);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("lbLetters"));
  // One letter is fetched at a time: one is chosen at a time.
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setItemDelegate(new SyncroFileItemDelegate(m_list));
  layout->addWidget(m_list, 1);
  auto *types = new QGroupBox(QStringLiteral("File Types"), this);
  types->setObjectName(QStringLiteral("rgFileTypes"));
  auto *typesLayout = new QHBoxLayout(types);
  m_letters = new QRadioButton(QStringLiteral("Letters"), types);
  m_letters->setObjectName(QStringLiteral("rbLetters"));
  m_emails = new QRadioButton(QStringLiteral("Email Templates"), types);
  m_emails->setObjectName(QStringLiteral("rbEmailTemplates"));
  m_letters->setChecked(true);
  typesLayout->addWidget(m_letters);
  typesLayout->addWidget(m_emails);
  layout->addWidget(types);
  auto *buttons = new QHBoxLayout;
  m_get = new QPushButton(QStringLiteral("Get Letter"), this);
  m_get->setObjectName(QStringLiteral("bGetLetter"));
  auto *close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("bClose"));
  buttons->addWidget(m_get);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);

  connect(m_tabs, &QTabBar::currentChanged, this, [this] { showList(); });
  // The two radio buttons exclude each other, so this one toggles on a change in either direction
  // and one connection gives one fetch per change.
  connect(m_emails, &QRadioButton::toggled, this, [this] {
    try {
      // An exception must not leave a slot, so the failure is shown here; the redraw that follows
      // shows whatever fetchLists had gathered by then.
      fetchLists();
    } catch (const sync::SyncError &e) {
      messageDlg(e.message(), MsgType::Error, Ok);
    }
    showList();
  });
  connect(m_list, &QListWidget::itemSelectionChanged, this,
          [this] { m_get->setEnabled(!m_list->selectedItems().isEmpty()); });
  connect(m_get, &QPushButton::clicked, this, [this] { GetLetter(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // Not caught here: a SyncError leaves the constructor, and ShowSyncroServerGetLetters passes it
  // on to its caller before a window appears.
  fetchLists();
  showList();
  resize(420, 460);
}

QString TfSyncroServerGetLetters::LocalFolder(int tab) {
  return kivoIni().GetWPDir() + QStringLiteral("letters/") + SubFolders().value(tab);
}

// The name is later joined to a local folder path, so whatever could lead elsewhere is refused:
// "offer.rtf" passes, while "..", "a/b.rtf", "a\b.rtf" and "C:b.rtf" do not. Control characters
// and the empty name are refused as well.
bool TfSyncroServerGetLetters::PlainName(const QString &name) {
  static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(control) &&
         !name.contains(QLatin1Char(':'));
}

QString TfSyncroServerGetLetters::mask() const {
  return m_emails->isChecked() ? QStringLiteral("*.txt") : QStringLiteral("*.rtf");
}

void TfSyncroServerGetLetters::fetchLists() {
  // Emptied before the first request, so a failed fetch cannot leave names of the other file type
  // on offer.
  m_names.clear();
  QStringList refused;
  for (const QString &sub : SubFolders()) {
    QStringList names;
    for (const QString &name : letterLines(m_server.GetLetterList(sub, mask()))) {
      if (PlainName(name))
        names << name;
      else
        refused << name;
    }
    // Appended even when the folder has no usable names, which keeps list 1 with tab 1 and list 2
    // with tab 2.
    m_names << names;
  }
  if (!refused.isEmpty())
    messageDlg(QStringLiteral("The server listed names that are no plain file names; they are not offered:\n") +
                   refused.join(QLatin1Char('\n')),
               MsgType::Warning, Ok);
}

void TfSyncroServerGetLetters::showList() {
  const int tab = m_tabs->currentIndex();
  m_list->clear();
  const QDir local(LocalFolder(tab));
  // value() gives an empty list for a tab that a broken-off fetch did not reach, where at() would
  // need the index to exist.
  for (const QString &name : m_names.value(tab)) {
    auto *item = new QListWidgetItem(name, m_list);
    item->setData(SyncroFileExistsRole, local.exists(name));
  }
  // Set directly because the rebuilt list starts without a selection and the button must not
  // depend on a signal arriving.
  m_get->setEnabled(!m_list->selectedItems().isEmpty());
}

bool TfSyncroServerGetLetters::GetLetter() {
  const QList<QListWidgetItem *> items = m_list->selectedItems();
  if (items.isEmpty())
    return false;
  const int tab = m_tabs->currentIndex();
  const QString name = items.first()->text();
  // Made before the prompt, so that the suggested path lies in a folder that exists.
  QDir().mkpath(LocalFolder(tab));
  QString path = QDir(LocalFolder(tab)).filePath(name);
  const QString filter = m_emails->isChecked() ? QStringLiteral("Emails (*.txt);;Letters (*.rtf);;All Files (*)")
                                               : QStringLiteral("Letters (*.rtf);;Emails (*.txt);;All Files (*)");
  // path goes in as the suggestion and comes back as the user's choice, which may be another
  // folder or name.
  if (!saveFileName(QStringLiteral("Save Letter"), filter, path))
    return false;
  bool written = false;
  try {
    // The file is replaced only once all of it has arrived.
    written = m_server.DownloadLetter(SubFolders().value(tab), name, path);
    if (!written)
      messageDlg(QStringLiteral("The server sent nothing for %1").arg(name), MsgType::Warning, Ok);
  } catch (const std::exception &e) {
    showTaskError(QStringLiteral("%1 could not be fetched").arg(name), e);
  }
  // Redrawn after a failure too; the colours are read from the disk again and the selection is
  // lost.
  showList();
  return written;
}

void ShowSyncroServerGetLetters(sync::T__dmSyncroServer &server, QWidget *parent) {
  TfSyncroServerGetLetters letters(server, parent);
  letters.exec();
}

}  // namespace kivo

#include "moc_SyncroServerGetLetters.cpp"
