// "Select Source for Cordale Transfer": a web address or a file.
#include "exchange/CordaleTransferSelect.h"

#include "exchange/CordaleTransfer.h"
#include "transfer/ReadinDS.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "ui/webget.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kivo {

// Lets the user choose where a feed comes from, a web address or a file, and opens the transfer on
// it. GoClick fetches the address into the cache file and BrowseClick takes a local file; both end
// in OpenTransfer, which closes the chooser and runs the transfer form. The cache path is made by
// plain joining, so GetUserTempDir has to end with a separator.
QString CordaleFeedCacheFile() {
  // The per-user temporary folder: where the settings are moved (KIVO_CONFIG_DIR) it moves too.
  return kivoIni().GetUserTempDir() + QStringLiteral("cordale.xml");
}

TfCordaleTransferSelectSource::TfCordaleTransferSelectSource(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfCordaleTransferSelectSource"));
  setWindowTitle(QStringLiteral("Select Source for Cordale Transfer"));
  auto *layout = new QGridLayout(this);
  auto *label = new QLabel(QStringLiteral("Web:"), this);
  eWeb = new QLineEdit(this);
  eWeb->setObjectName(QStringLiteral("eWeb"));
  eWeb->setMinimumWidth(420);
  label->setBuddy(eWeb);
  bGo = new QPushButton(QStringLiteral("GO"), this);
  bGo->setObjectName(QStringLiteral("bGo"));
  bBrowse = new QPushButton(QStringLiteral("Browse for a File"), this);
  bBrowse->setObjectName(QStringLiteral("bBrowse"));
  layout->addWidget(label, 0, 0);
  layout->addWidget(eWeb, 0, 1);
  layout->addWidget(bGo, 0, 2);
  layout->addWidget(bBrowse, 1, 1, 1, 2, Qt::AlignRight);
  eWeb->setText(kivoIni().readString(QStringLiteral("cordale"), QStringLiteral("FeedURL")));
  connect(bGo, &QPushButton::clicked, this, &TfCordaleTransferSelectSource::GoClick);
  connect(bBrowse, &QPushButton::clicked, this, &TfCordaleTransferSelectSource::BrowseClick);
}

TfCordaleTransferSelectSource::~TfCordaleTransferSelectSource() = default;

void TfCordaleTransferSelectSource::GoClick() {
  const QString address = eWeb->text().trimmed();
  // The address is stored before the fetch, so it is there again next time even when the fetch
  // fails.
  kivoIni().writeString(QStringLiteral("cordale"), QStringLiteral("FeedURL"), address);
  // The copy fetched before stays until a whole new feed has arrived.
  const QString target = CordaleFeedCacheFile();
  const WebGetResult result = WebGetFile(address, target, true);
  // The file's existence alone proves nothing, since a copy from an earlier fetch may still be
  // there; the result has to be ok as well.
  if (!result.ok || !QFile::exists(target)) {
    showMessage(result.message.isEmpty() ? QStringLiteral("Could not find File")
                                         : QStringLiteral("Could not find File\n%1").arg(result.message));
    return;
  }
  OpenTransfer(target);
}

void TfCordaleTransferSelectSource::BrowseClick() {
  QString file;
  // Cancelling, or an empty name, leaves the chooser open.
  if (!openFileName(QStringLiteral("Browse for a File"), QStringLiteral("XML Files (*.xml);;Any File (*.*)"), file) ||
      file.isEmpty())
    return;
  OpenTransfer(file);
}

bool TfCordaleTransferSelectSource::OpenTransfer(const QString &fileName) {
  // The chooser is hidden first, but its own exec returns only after this method does, so the
  // object stays alive while the transfer runs. When the feed cannot be loaded the chooser is
  // already closed, and the user has to open it again.
  accept();
  Create_dmRead();
  TfCordaleTransfer transfer;
  if (!transfer.LoadFile(fileName)) {
    messageDlg(transfer.Error(), MsgType::Error, Ok);
    return false;
  }
  transfer.exec();
  return true;
}

// The result is true even when the chooser was cancelled.
bool ShowCordaleTransferSelectSource() {
  TfCordaleTransferSelectSource select;
  select.exec();
  return true;
}

}  // namespace kivo

#include "moc_CordaleTransferSelect.cpp"
