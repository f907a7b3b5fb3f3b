// The "Web Get" window: downloads a list of files with a coloured log, two progress bars and
// cancel, and hands each file's result back to the caller.
#include "ui/webget.h"

#include "ui_webget.h"

#include "common/Global.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

namespace kivo {

namespace {

// Black leaves the switch by break and shares the final return, so a value outside the enum also
// gives black text rather than an undefined result.
QColor colourOf(WebGetColour colour) {
  switch (colour) {
  case WebGetColour::Maroon: return QColor(0x80, 0, 0);
  case WebGetColour::Red: return QColor(Qt::red);
  case WebGetColour::Navy: return QColor(0, 0, 0x80);
  case WebGetColour::Green: return QColor(0, 0x80, 0);
  case WebGetColour::Black: break;
  }
  return QColor(Qt::black);
}

}  // namespace

// The widgets made here have the dialog as parent, so Qt deletes them with it. The connections
// carry the whole flow: buttons start, cancel or close, and the downloader's signals write the log
// and move the bars while run() is at work.
TfWebGet::TfWebGet(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfWebGet>()), m_downloader(new WebGetDownloader(this)) {
  m_ui->setupUi(this);
  m_bytes = new QProgressBar(this);
  m_bytes->setObjectName(QStringLiteral("ProgressBar1"));
  m_files = new QProgressBar(this);
  m_files->setObjectName(QStringLiteral("ProgressBar2"));
  // The loop variable is a reference to the pointer, so each new label is stored in m_panels
  // itself.
  for (QLabel *&panel : m_panels)
    panel = new QLabel(this);
  m_bytes->setFixedWidth(150);
  m_files->setFixedWidth(150);
  m_panels[2]->setMinimumWidth(100);
  // Each bar sits over its panel; the panel texts show beside them.
  m_ui->StatusBar1->addWidget(m_bytes);
  m_ui->StatusBar1->addWidget(m_panels[0]);
  m_ui->StatusBar1->addWidget(m_files);
  m_ui->StatusBar1->addWidget(m_panels[1]);
  m_ui->StatusBar1->addWidget(m_panels[2], 1);
  m_ui->bbCancel->setEnabled(false);

  // Sets m_byButton before starting, which is what makes BeginDownload() beep at the end. A direct
  // call to BeginDownload() leaves the flag as it was.
  connect(m_ui->bbBegin, &QPushButton::clicked, this, [this] {
    m_byButton = true;
    BeginDownload();
  });
  connect(m_ui->bbCancel, &QPushButton::clicked, this, &TfWebGet::CancelDownload);
  connect(m_ui->bbClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_downloader, &WebGetDownloader::logLine, this, &TfWebGet::addLine);
  connect(m_downloader, &WebGetDownloader::removeLastLogLine, this, &TfWebGet::removeLastLine);
  // QProgressBar counts in int, so larger sizes are clamped: 3,000,000,000 bytes gives the range 0
  // to 2147483647, and the received count is clamped alike. An unknown size gives the range 0 to
  // 0, which Qt draws as a busy bar.
  connect(m_downloader, &WebGetDownloader::sizeKnown, this, [this](qint64 total) {
    m_bytes->setRange(0, total > 0 ? int(std::min<qint64>(total, INT_MAX)) : 0);
    if (total > 0)
      m_panels[1]->setText(QStringLiteral("Transfering: %1").arg(total));
  });
  connect(m_downloader, &WebGetDownloader::progress, this, [this](qint64 received, qint64 total) {
    // Zero of zero is the end mark, not a measurement. Going back to 0 to 100 also ends the busy
    // state left by a file of unknown size.
    if (received == 0 && total == 0) {  // the file is over
      m_panels[2]->clear();
      m_bytes->setRange(0, 100);
      m_bytes->setValue(0);
      return;
    }
    m_panels[2]->setText(WebGetProgressText(received, total));
    if (total > 0)
      m_bytes->setValue(int(std::min<qint64>(received, INT_MAX)));
  });
  connect(m_downloader, &WebGetDownloader::fileFinished, this,
          [this](int index, const WebGetResult &) { m_files->setValue(index); });
}

// Defined here because the header only forward-declares Ui::TfWebGet, and the unique_ptr needs the
// complete type to delete it.
TfWebGet::~TfWebGet() = default;

// Entries pair up by index. Call it before the window shows, as showEvent() lists the pairs from
// these copies.
void TfWebGet::SetLists(const QStringList &sources, const QStringList &targets) {
  m_sources = sources;
  m_targets = targets;
}

// A window can be shown more than once. The pairs are listed only while nothing runs and no
// results exist, so showing it again does not wipe the log of a download.
void TfWebGet::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (m_downloader->isRunning() || !m_results.isEmpty())
    return;
  clearLog();
  addLine(QStringLiteral("Before clicking on Begin Download, make sure that you are connect to the internet"),
          WebGetColour::Black);
  for (qsizetype i = 0; i < std::min(m_sources.size(), m_targets.size()); ++i)
    addLine(m_sources[i] + QStringLiteral(" -> ") + m_targets[i], WebGetColour::Black);
}

// Blocks until run() returns. Begin is disabled here and the class does not enable it again, so a
// second call returns at once and one window runs its list once.
void TfWebGet::BeginDownload() {
  if (m_downloader->isRunning() || !m_ui->bbBegin->isEnabled())
    return;
  m_downloader->setAddWhiteBorders(WebGetBordersWanted());
  // The stored quality is forced into 1 to 100: 0 becomes 1 and 250 becomes 100.
  m_downloader->setJpegOptions(JpegOptions{qBound(1, GetJPGQuality(), 100), GetJPGProgressive()});
  clearLog();
  m_ui->bbBegin->setEnabled(false);
  m_ui->bbClose->setEnabled(false);
  m_ui->bbCancel->setEnabled(true);
  // The range ends at the number of pairs less one because fileFinished passes an index: with
  // three pairs it is 0 to 2, and index 2 fills the bar.
  m_files->setRange(0, std::max<int>(0, int(std::min(m_sources.size(), m_targets.size())) - 1));
  m_files->setValue(0);
  // Results() stays empty until this assignment, which is why showEvent() tests isRunning() as
  // well as the results.
  m_results = m_downloader->run(m_sources, m_targets);
  m_ui->bbClose->setEnabled(true);
  m_ui->bbCancel->setEnabled(false);
  m_panels[2]->setText(QStringLiteral("Completed"));
  addLine(QStringLiteral("Download Complete - press close"), WebGetColour::Black);
  if (m_closeWhenDone)
    accept();
  else if (m_byButton)
    QApplication::beep();
}

void TfWebGet::reject() {
  // Escape and closing the window cancel a running list; the window closes once it stopped.
  if (m_downloader->isRunning()) {
    m_downloader->cancel();
    return;
  }
  QDialog::reject();
}

// Ignoring the event keeps the dialog open while the list is still stopping.
void TfWebGet::closeEvent(QCloseEvent *event) {
  if (m_downloader->isRunning()) {
    m_downloader->cancel();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Each entry is one text block, and removeLastLine() relies on that. The break goes before the
// text, and not into an empty document, so the log has no blank first or last line.
void TfWebGet::addLine(const QString &text, WebGetColour colour) {
  QTextCursor cursor(m_ui->mLog->document());
  cursor.movePosition(QTextCursor::End);
  if (!m_ui->mLog->document()->isEmpty())
    cursor.insertBlock();
  QTextCharFormat format;
  format.setForeground(colourOf(colour));
  cursor.insertText(text, format);
  m_ui->mLog->ensureCursorVisible();
}

void TfWebGet::removeLastLine() {
  // The last block with the line break before it (the first block has none).
  QTextCursor cursor(m_ui->mLog->document()->lastBlock());
  cursor.select(QTextCursor::BlockUnderCursor);
  cursor.removeSelectedText();
}

void TfWebGet::clearLog() { m_ui->mLog->clear(); }

QString TfWebGet::LogText() const { return m_ui->mLog->toPlainText(); }

// Panel 1 shows the size of the current file, panel 2 its progress or "Completed". An index
// outside 0 to 2 gives an empty string.
QString TfWebGet::StatusText(int panel) const { return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString(); }

QList<WebGetResult> WebGetFiles(const QStringList &sources, const QStringList &targets, bool startAtOnce,
                                bool followRedirects) {
  TfWebGet form(QApplication::activeWindow());
  form.SetLists(sources, targets);
  form.SetFollowRedirects(followRedirects);
  // exec() blocks, so the click is queued first and delivered once the dialog's event loop runs.
  // It goes through the button and so counts as started by the user.
  if (startAtOnce)
    QTimer::singleShot(0, form.ui()->bbBegin, &QPushButton::click);
  form.exec();
  return form.Results();
}

WebGetResult WebGetFile(const QString &source, const QString &target, bool unattended) {
  TfWebGet form(QApplication::activeWindow());
  form.SetLists({source}, {target});
  // No exec() is needed here: BeginDownload() itself blocks, then closes the window through
  // m_closeWhenDone.
  if (unattended) {
    form.SetCloseWhenDone(true);
    form.show();
    form.BeginDownload();
  } else {
    form.exec();
  }
  const QList<WebGetResult> results = form.Results();
  // The list is empty when the user closes the window without beginning. The caller then gets a
  // result with just the source and target filled in.
  return results.isEmpty() ? WebGetResult{source, target} : results.first();
}

}  // namespace kivo

#include "moc_webget.cpp"
