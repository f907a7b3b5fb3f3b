/*
 * Tries single requests against one synchronisation server from a small form and shows the answer
 * as a list or a picture. The button methods read the edits, make their request through
 * serverCall, which turns an exception into a message, and stop there on failure. Text answers
 * pass through showList into lbMediaList, and a row chosen there can go back into GetPhoto as its
 * reference. GetPhoto also offers to store what it fetched. The dialog holds a plain reference to
 * the server, so the server must outlive it.
 */
#include "exchange/SyncroServerDebugger.h"

#include "common/Dialogs.h"
#include "db/DbError.h"
#include "sync/SyncError.h"
#include "sync/SyncroServerData.h"
#include "ui/TaskError.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>

namespace kivo {

// Becomes null by itself when the dialog is destroyed along with its parent, so
// ShowSyncroServerDebugger can test it before use.
QPointer<TfSyncroServerDebugger> fSyncroServerDebugger;

namespace {

QLineEdit *debuggerEdit(QWidget *parent, const char *name) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

QPushButton *debuggerButton(QWidget *parent, const char *name, const char *caption) {
  auto *b = new QPushButton(QString::fromLatin1(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  // A push button in a QDialog is auto-default unless told otherwise, and Return in one of the
  // edits would then press it and start a server call.
  b->setAutoDefault(false);
  return b;
}

// Shows the busy cursor while a call waits for the server.
class DebuggerBusy {
public:
  // Qt keeps override cursors on a stack, so one set here must be restored exactly once; leaving
  // that to the destructor covers an exception from the call too.
  DebuggerBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~DebuggerBusy() { QApplication::restoreOverrideCursor(); }
  // A copy would restore the cursor a second time.
  DebuggerBusy(const DebuggerBusy &) = delete;
  DebuggerBusy &operator=(const DebuggerBusy &) = delete;
};

}  // namespace

TfSyncroServerDebugger::TfSyncroServerDebugger(sync::T__dmSyncroServer &server, QWidget *parent)
    : QDialog(parent), m_server(server) {
  setObjectName(QStringLiteral("fSyncroServerDebugger"));
  setWindowTitle(QStringLiteral("Synchro Server Debugger"));
  auto *layout = new QHBoxLayout(this);

  auto *left = new QVBoxLayout;
  auto *form = new QFormLayout;
  leRef = debuggerEdit(this, "leRef");
  lePicNum = debuggerEdit(this, "lePicNum");
  lePicNum->setText(QStringLiteral("1"));
  leSubDir = debuggerEdit(this, "leSubDir");
  leFileSpec = debuggerEdit(this, "leFileSpec");
  leNumDays = debuggerEdit(this, "leNumDays");
  leReferenceFilter = debuggerEdit(this, "leReferenceFilter");
  form->addRow(QStringLiteral("Reference"), leRef);
  form->addRow(QStringLiteral("Pic #"), lePicNum);
  form->addRow(QStringLiteral("SubDir"), leSubDir);
  form->addRow(QStringLiteral("FileSpec"), leFileSpec);
  form->addRow(QStringLiteral("Number of Days"), leNumDays);
  form->addRow(QStringLiteral("Reference Filter"), leReferenceFilter);
  left->addLayout(form);

  auto *buttons = new QGridLayout;
  QPushButton *getPhoto = debuggerButton(this, "bbGetPhoto", "Get Photo");
  QPushButton *mediaList = debuggerButton(this, "bbGetMediaList", "Get Media List");
  QPushButton *letters = debuggerButton(this, "bbGetLetters", "Get Letters");
  QPushButton *byDate = debuggerButton(this, "bbGetPhotosByDate", "Get Photos by Date");
  buttons->addWidget(getPhoto, 0, 0);
  buttons->addWidget(mediaList, 0, 1);
  buttons->addWidget(letters, 1, 0);
  buttons->addWidget(byDate, 1, 1);
  left->addLayout(buttons);

  lbMediaList = new QListWidget(this);
  lbMediaList->setObjectName(QStringLiteral("lbMediaList"));
  // Stays hidden until there is something to show; showList and GetPhotosByDate reveal it.
  lbMediaList->hide();
  left->addWidget(lbMediaList, 1);
  bGetPhoto = debuggerButton(this, "bGetPhoto", "Get Photo");
  bGetPhoto->hide();
  left->addWidget(bGetPhoto);
  left->addStretch();
  auto *close = debuggerButton(this, "bbClose", "Close");
  left->addWidget(close);
  layout->addLayout(left, 1);

  imPicture = new QLabel(this);
  imPicture->setObjectName(QStringLiteral("imPicture"));
  imPicture->setMinimumSize(320, 240);
  imPicture->setAlignment(Qt::AlignCenter);
  imPicture->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(imPicture, 2);

  // This button takes the reference from the edit, bGetPhoto takes it from the selected row; the
  // picture number comes from lePicNum for both.
  connect(getPhoto, &QPushButton::clicked, this, [this] { GetPhoto(leRef->text().trimmed()); });
  connect(mediaList, &QPushButton::clicked, this, &TfSyncroServerDebugger::GetMediaList);
  connect(letters, &QPushButton::clicked, this, &TfSyncroServerDebugger::GetLetters);
  connect(byDate, &QPushButton::clicked, this, &TfSyncroServerDebugger::GetPhotosByDate);
  connect(bGetPhoto, &QPushButton::clicked, this, [this] {
    const QList<QListWidgetItem *> items = lbMediaList->selectedItems();
    if (items.isEmpty()) {
      messageDlg(QStringLiteral("Choose a reference in the list first"), MsgType::Information, Ok);
      return;
    }
    GetPhoto(items.first()->text().trimmed());
  });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  resize(760, 460);
}

TfSyncroServerDebugger::~TfSyncroServerDebugger() = default;

bool TfSyncroServerDebugger::wholeNumber(QLineEdit *edit, int &value) {
  bool ok = false;
  // toInt refuses empty text, stray letters and numbers outside the range of int: "12a" and
  // "3000000000" both bring the message and leave value at 0.
  value = edit->text().trimmed().toInt(&ok);
  if (!ok)
    messageDlg(QStringLiteral("'%1' is not a valid integer value").arg(edit->text()), MsgType::Error, Ok);
  return ok;
}

bool TfSyncroServerDebugger::serverCall(const std::function<void()> &call) {
  try {
    // Declared inside the try block so that unwinding restores the normal cursor before the
    // handler shows its message.
    DebuggerBusy busy;
    call();
  } catch (const std::exception &e) {
    showTaskError(e);
    return false;
  }
  return true;
}

void TfSyncroServerDebugger::showList(const QString &text) {
  lbMediaList->clear();
  // Splitting at the line feed is enough for Windows line ends too, because trimming removes the
  // carriage return: "a\r\n\r\nb" gives the two rows "a" and "b".
  for (const QString &line : text.split(QLatin1Char('\n')))
    if (!line.trimmed().isEmpty())
      lbMediaList->addItem(line.trimmed());
  lbMediaList->show();
}

void TfSyncroServerDebugger::GetPhoto(const QString &code) {
  int picNum = 0;
  if (!wholeNumber(lePicNum, picNum))
    return;
  QByteArray bytes;
  if (!serverCall([&] { bytes = m_server.GetPictureBytes(code, picNum); }))
    return;
  // The picture goes to a temporary file of its own first; it is kept only when asked.
  QTemporaryFile temp(QDir::tempPath() + QStringLiteral("/kivo-syncro-XXXXXX.jpg"));
  QPixmap picture;
  // The checks run from left to right and stop at the first failure. The flush has to come before
  // load, which reads the file by name and would miss bytes still in the buffer.
  if (bytes.isEmpty() || !temp.open() || temp.write(bytes) != bytes.size() || !temp.flush() ||
      !picture.load(temp.fileName())) {
    imPicture->clear();
    messageDlg(QStringLiteral("Problem getting picture"), MsgType::Error, Ok);
    return;
  }
  // Fitted to the label's present size with the proportions kept: in a 320 x 240 label a 600 x 600
  // picture becomes 240 x 240.
  imPicture->setPixmap(picture.scaled(imPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  if (messageDlg(QStringLiteral("Save into Pics1"), MsgType::Confirmation, YesNo) != Yes)
    return;  // the temporary file goes with `temp`
  // Passes on the bytes as they were received, not the scaled picture; an empty text back is taken
  // as success.
  const QString problem = m_server.StorePicture(code, picNum, bytes);
  if (!problem.isEmpty())
    messageDlg(QStringLiteral("Problem getting picture\n") + problem, MsgType::Error, Ok);
}

void TfSyncroServerDebugger::GetMediaList() {
  QString files;
  // Emptied before the request so that the warning below does not repeat messages left by an
  // earlier call.
  m_server.ClearErrors();
  if (!serverCall([&] { files = m_server.GetMissingMediaFiles(leRef->text().trimmed()); }))
    return;
  showList(files);
  // Names that failed the name check were left out of the list: say which.
  if (!m_server.Errors().isEmpty()) {
    messageDlg(m_server.Errors().join(QLatin1Char('\n')), MsgType::Warning, Ok);
    m_server.ClearErrors();
  }
}

void TfSyncroServerDebugger::GetLetters() {
  QString files;
  if (!serverCall([&] { files = m_server.GetLetterList(leSubDir->text().trimmed(), leFileSpec->text().trimmed()); }))
    return;
  showList(files);
}

void TfSyncroServerDebugger::GetPhotosByDate() {
  // Revealed before the input is checked, so the list and its button are visible even when a
  // number is refused or the call fails.
  lbMediaList->show();
  bGetPhoto->show();
  int days = 0, picNum = 0;
  // The second number is not looked at when the first is bad, so one message appears at a time.
  if (!wholeNumber(leNumDays, days) || !wholeNumber(lePicNum, picNum))
    return;
  QString codes;
  if (!serverCall([&] { codes = m_server.ListNewPhotos(days, leReferenceFilter->text().trimmed(), picNum); }))
    return;
  showList(codes);
}

void ShowSyncroServerDebugger(sync::T__dmSyncroServer &server, QWidget *parent) {
  // The server reference is fixed when the dialog is made, so a dialog for another server cannot
  // be reused and a new one takes its place in the pointer.
  if (!fSyncroServerDebugger || &fSyncroServerDebugger->Server() != &server)
    fSyncroServerDebugger = new TfSyncroServerDebugger(server, parent);
  fSyncroServerDebugger->exec();
}

}  // namespace kivo

#include "moc_SyncroServerDebugger.cpp"
