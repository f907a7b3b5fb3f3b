// The TXT message screen.
#include "documents/TextMessageSender.h"

#include "ui_TextMessageSender.h"

#include "common/Dialogs.h"
#include "data/core/StdCalcFields.h"
#include "data/documents/RptDS.h"
#include "documents/TxtGatewayDialog.h"
#include "mail/TxtGateway.h"
#include "ui/JobRunner.h"

#include <QHeaderView>
#include <QStandardItemModel>

namespace kivo {

namespace {

// Compared with the count from TxtMessageLength, and used only for the preview's colour. sizeText
// spells out the same number, so the two must change together.
constexpr int kTxtLimit = 160;

// The static is made on first use, so a merge function can be set at any point of start-up. An
// empty one tests false and UpdatePreview then shows the text as typed.
TxtMergeFunction &mergeFunction() {
  static TxtMergeFunction merge;
  return merge;
}

QString sizeText(int length) { return QStringLiteral("%1 Characters (160 Maximum)").arg(length); }

}  // namespace

void SetTxtMergeFunction(TxtMergeFunction merge) { mergeFunction() = std::move(merge); }

TfSendTXTMessages::TfSendTXTMessages(TReportDS *reports, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfSendTXTMessages>()), m_reports(reports) {
  ui->setupUi(this);
  // Owned by the dialog as its QObject parent, so the plain pointer needs no delete.
  cdsTXTContacts = new QStandardItemModel(0, ColumnCount, this);
  cdsTXTContacts->setObjectName(QStringLiteral("cdsTXTContacts"));
  cdsTXTContacts->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("FullName"),
                                             QStringLiteral("MobileNumber"), QStringLiteral("Greeting"),
                                             QStringLiteral("FullMobileNumber")});
  QTableView *grid = ui->dbgContacts;
  grid->setModel(cdsTXTContacts);
  grid->setColumnHidden(Code, true);
  grid->setColumnHidden(MobileNumber, true);
  // The grid shows the name, the number sent to and the greeting.
  grid->horizontalHeader()->moveSection(FullMobileNumber, Greeting);
  // The move above changes only the order on screen, from position 4 to 3; widths and the rest of
  // the code still go by the model's column numbers.
  grid->setColumnWidth(FullName, 200);
  grid->setColumnWidth(FullMobileNumber, 150);
  grid->setColumnWidth(Greeting, 150);
  // Must follow setModel, which gives the grid the selection model connected here. Through moveTo
  // the report module's row follows the grid's.
  connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex &current) { moveTo(current.row()); });
  connect(ui->mTextMessage, &QPlainTextEdit::textChanged, this, &TfSendTXTMessages::UpdatePreview);
  connect(ui->bbSendToThisContact, &QPushButton::clicked, this, &TfSendTXTMessages::SendToThisContact);
  connect(ui->bbSendAll, &QPushButton::clicked, this, &TfSendTXTMessages::SendToAll);
  connect(ui->bbGateway, &QPushButton::clicked, this, [this] {
    // The result is not needed: the state is read again from the stored settings, whether or not
    // they were saved.
    ShowTxtGateway();
    showGatewayState();
  });
  showGatewayState();
}

TfSendTXTMessages::~TfSendTXTMessages() = default;

void TfSendTXTMessages::Execute() {
  FillContacts();
  // Needed for an empty list as well, where no row becomes current and nothing else would set the
  // sizes and the preview.
  UpdatePreview();
  exec();
}

void TfSendTXTMessages::FillContacts() {
  cdsTXTContacts->removeRows(0, cdsTXTContacts->rowCount());
  if (!m_reports)
    return;
  db::Table &tmp = m_reports->Tmp;
  db::Table &contact = m_reports->Contact;
  if (!tmp.isActive())
    return;
  // Contact is not located here: it relies on the report module's link to follow each step of Tmp.
  // A row without a contact is still listed, with its texts blank.
  for (tmp.first(); !tmp.eof(); tmp.next()) {
    const bool found = contact.isActive() && !contact.isEmpty();
    const QString mobile = found ? contact.field(QStringLiteral("MobilePhone")).asString() : QString();
    QList<QStandardItem *> row;
    // The code is kept, though hidden, so that moveTo can find this Tmp row again. The kivo::
    // below is needed because FullMobileNumber alone means the column inside this class.
    row << new QStandardItem(QString::number(tmp.field(QStringLiteral("Contact")).asInteger()))
        << new QStandardItem(found ? contact.field(QStringLiteral("FullName")).asString() : QString())
        << new QStandardItem(mobile)
        << new QStandardItem(found ? contact.field(QStringLiteral("Greeting")).asString() : QString())
        << new QStandardItem(kivo::FullMobileNumber(mobile));
    cdsTXTContacts->appendRow(row);
  }
  // The loop left Tmp at its end; making row 0 current brings it back to the first contact through
  // moveTo.
  if (cdsTXTContacts->rowCount() > 0)
    ui->dbgContacts->setCurrentIndex(cdsTXTContacts->index(0, FullName));
}

int TfSendTXTMessages::currentRow() const {
  const QModelIndex current = ui->dbgContacts->currentIndex();
  // With rows but no current one the first row counts; -1 means the list is empty.
  return current.isValid() ? current.row() : (cdsTXTContacts->rowCount() > 0 ? 0 : -1);
}

void TfSendTXTMessages::moveTo(int row) {
  // Tmp must be moved before the preview is made, since the merge reads its current row. A row out
  // of range, such as -1 after the last removal, leaves Tmp where it is and only refreshes the
  // preview.
  if (m_reports && row >= 0 && row < cdsTXTContacts->rowCount() && m_reports->Tmp.isActive())
    m_reports->Tmp.locate(QStringLiteral("Contact"), cdsTXTContacts->item(row, Code)->text().toInt());
  UpdatePreview();
}

void TfSendTXTMessages::UpdatePreview() {
  const QString message = ui->mTextMessage->toPlainText();
  // Two sizes are shown: the text as typed, merge codes included, and below the text after merging
  // for the current contact.
  ui->lTemplateSize->setText(sizeText(TxtMessageLength(message)));
  const QString merged = mergeFunction() ? mergeFunction()(message, m_reports) : message;
  ui->mPreview->setPlainText(merged);
  const int length = TxtMessageLength(merged);
  ui->lPreviewSize->setText(sizeText(length));
  // Red says "too long"; nothing stops sending it.
  QPalette p = ui->mPreview->palette();
  // A length of 160 keeps the normal colour, 161 turns red.
  p.setColor(QPalette::Base, length > kTxtLimit ? QColor(Qt::red) : palette().color(QPalette::Button));
  ui->mPreview->setPalette(p);
}

void TfSendTXTMessages::removeRow(int row) {
  cdsTXTContacts->removeRow(row);
  // The next row becomes current and the preview is merged for it.
  const int next = qMin(row, cdsTXTContacts->rowCount() - 1);
  if (next >= 0)
    ui->dbgContacts->setCurrentIndex(cdsTXTContacts->index(next, FullName));
  // Called directly because setCurrentIndex raises no signal when that row is already current.
  moveTo(next);
}

void TfSendTXTMessages::showGatewayState() {
  const QString problem = txt::GatewayProblem(txt::LoadGatewaySettings());
  ui->lGatewayState->setText(problem);
  ui->lGatewayState->setVisible(!problem.isEmpty());
}

void TfSendTXTMessages::SendToThisContact() {
  const int row = currentRow();
  if (row < 0)
    return;
  // Read afresh for each send, so a change made in the gateway dialog counts at once. No sender
  // means the settings cannot be used, and GatewayProblem says why.
  const txt::GatewaySettings settings = txt::LoadGatewaySettings();
  const std::unique_ptr<txt::Sender> sender = txt::MakeSender(settings);
  if (!sender) {
    messageDlg(txt::GatewayProblem(settings), MsgType::Error, Ok);
    return;
  }
  // The preview's text is what is sent, so it must first be merged for this row.
  moveTo(row);
  const txt::Result r = sender->Send(cdsTXTContacts->item(row, FullMobileNumber)->text(), ui->mPreview->toPlainText());
  if (!r.Sent) {
    messageDlg(
        QStringLiteral("The message to %1 was not sent:\n%2").arg(cdsTXTContacts->item(row, FullName)->text(), r.Error),
        MsgType::Error, Ok);
    return;
  }
  if (messageDlg(QStringLiteral("Delete this Contact"), MsgType::Confirmation, YesNo) == Yes)
    removeRow(row);
}

void TfSendTXTMessages::SendToAll() {
  if (cdsTXTContacts->rowCount() == 0)
    return;
  const txt::GatewaySettings settings = txt::LoadGatewaySettings();
  const std::unique_ptr<txt::Sender> sender = txt::MakeSender(settings);
  if (!sender) {
    messageDlg(txt::GatewayProblem(settings), MsgType::Error, Ok);
    return;
  }
  if (messageDlg(QStringLiteral("Send to all contacts?\nThe contact will be removed when a message is sent"),
                 MsgType::Confirmation, YesNo) != Yes)
    return;
  ui->dbgContacts->setCurrentIndex(cdsTXTContacts->index(0, FullName));
  // Row 0 may already be current, in which case the line above would not merge the preview for it.
  moveTo(0);
  QString failure;
  // The list's rows go as their messages do, and the gateway's requests belong to this thread: the
  // run stays here, the window painting and its Cancel heard after each contact.
  runJobHere(pleaseWaitView(QStringLiteral("Sending Text Messages")), [&](ProgressSink &progress) {
    // Taken before rows start to go, so progress runs 0 of 3, 1 of 3 and so on against a fixed
    // total.
    const qint64 total = cdsTXTContacts->rowCount();
    qint64 sent = 0;
    progress.report(sent, total);
    try {
      // Works on row 0 throughout: removeRow(0) brings the next contact up and merges the preview
      // for it before the next Send. A refused message leaves its row in the list and ends the
      // run.
      while (cdsTXTContacts->rowCount() > 0) {
        const QString name = cdsTXTContacts->item(0, FullName)->text();
        const txt::Result r =
            sender->Send(cdsTXTContacts->item(0, FullMobileNumber)->text(), ui->mPreview->toPlainText());
        if (!r.Sent) {
          failure = QStringLiteral("The message to %1 was not sent, so sending stopped there:\n%2").arg(name, r.Error);
          break;
        }
        // Read before removeRow, which moves Tmp on to the next contact's row.
        const int listing =
            m_reports && m_reports->Tmp.isActive() ? m_reports->Tmp.field(QStringLiteral("Listing")).asInteger() : 0;
        AddActivityNow(cdsTXTContacts->item(0, Code)->text().toInt(), listing, QStringLiteral("N"), false, true,
                       QStringLiteral("Sent Text Message"));
        removeRow(0);
        progress.report(++sent, total);
        // Cancel stops after the contact just sent to; the rest stay listed.
        if (progress.cancelled())
          break;
      }
    } catch (const std::exception &e) {
      // Caught inside the job and kept as text, so it is shown below in the same way as a refused
      // message.
      failure = QString::fromLocal8Bit(e.what());
    }
  });
  // Stays empty after a cancel, so stopping by hand brings no error message.
  if (!failure.isEmpty())
    messageDlg(failure, MsgType::Error, Ok);
}

void ShowSendTXTMessages() {
  TfSendTXTMessages form(ReportDS());
  form.Execute();
}

}  // namespace kivo

#include "moc_TextMessageSender.cpp"
