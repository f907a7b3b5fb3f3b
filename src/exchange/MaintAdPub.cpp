// "Maintain Advert Publications" and "Modify Advert Publication".
#include "exchange/MaintAdPub.h"

#include "ui_MaintAdPub.h"
#include "ui_ModifyAdPub.h"

#include "common/Dialogs.h"
#include "data/core/DataSource.h"
#include "data/core/KivoGlobalData.h"
#include "ui/DataBindings.h"
#include "ui/DatasetModel.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>

namespace kivo {

// Keeps the list of advert publications: a read-only grid with insert, edit and delete, and a
// dialog that edits one row. List and dialog work on the same global table and share its current
// row, so no record is passed between them. InsertClick and EditClick prepare the row, modify()
// shows the dialog, and the row is then either posted or cancelled. Errors from the list's buttons
// end in a message box.
QPointer<TfMaintAdPub> MaintAdPub;

namespace MaintAdPubForm {

// Qt does not support exceptions thrown out of a slot or event handler, so their work is run in
// here and the error is shown instead.
void guarded(const std::function<void()> &work) {
  try {
    work();
  } catch (const std::exception &e) {
    showMessage(QString::fromStdString(e.what()));
  }
}

// Makes the module and opens the table if it is not open yet, so callers need no set order of
// their own.
db::Table &adPaper() {
  Create_dmKivoGlobal();
  db::Table &t = dmKivoGlobal()->tAdPaper;
  if (!t.isActive())
    t.open();
  return t;
}

}  // namespace MaintAdPubForm

const QStringList &AdPubTemplateTags() {
  static const QStringList tags{QStringLiteral("<REF>"),   QStringLiteral("<HEADING>"),    QStringLiteral("<TEXT>"),
                                QStringLiteral("<FILES>"), QStringLiteral("<STNOSTREET>"), QStringLiteral("<SUBURB>"),
                                QStringLiteral("<PRICE>"), QStringLiteral("<SIZE>"),       QStringLiteral("<POSITION>"),
                                QStringLiteral("<SPOT>")};
  return tags;
}

// ---- Row editor

TfModifyAdPub::TfModifyAdPub(DataSource *source, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfModifyAdPub>()) {
  ui->setupUi(this);
  bindField(ui->dbeCode, source, QStringLiteral("Code"));
  bindField(ui->dbeDescription, source, QStringLiteral("Description"));
  bindField(ui->dbePaper, source, QStringLiteral("Paper"));
  bindField(ui->dbeEmail, source, QStringLiteral("Email"));
  bindField(ui->dbmEmailTemplate, source, QStringLiteral("EmailTemplate"));
  ui->lbFields->addItems(AdPubTemplateTags());
  ui->lbFields->setDragEnabled(true);
  ui->lbFields->setDragDropMode(QAbstractItemView::DragOnly);
  ui->dbmEmailTemplate->setAcceptDrops(true);
  // Qt delivers a text edit's drag and drop events to its viewport, so the filter sits there and
  // not on the edit itself.
  ui->dbmEmailTemplate->viewport()->installEventFilter(this);
  connect(ui->bOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfModifyAdPub::~TfModifyAdPub() = default;

void TfModifyAdPub::DropTagAt(const QString &tag, const QPoint &viewportPos) {
  QPlainTextEdit *memo = ui->dbmEmailTemplate;
  memo->setFocus();
  QTextCursor caret = memo->cursorForPosition(viewportPos);
  caret.insertText(tag);
  memo->setTextCursor(caret);  // after the tag
  if (FieldBinding *b = bindingOf(memo))
    b->updateRecord();
}

bool TfModifyAdPub::eventFilter(QObject *watched, QEvent *event) {
  if (watched != ui->dbmEmailTemplate->viewport())
    return QDialog::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
    auto *drag = static_cast<QDragMoveEvent *>(event);
    // Only the tags of "Available Fields" may be dropped here.
    if (drag->source() != ui->lbFields) {
      drag->ignore();
      // Returning true keeps the event from the edit, which would otherwise accept dragged text.
      return true;
    }
    // The caret follows the pointer to show where the tag would land.
    ui->dbmEmailTemplate->setFocus();
    ui->dbmEmailTemplate->setTextCursor(ui->dbmEmailTemplate->cursorForPosition(drag->position().toPoint()));
    drag->acceptProposedAction();
    return true;
  }
  case QEvent::Drop: {
    auto *drop = static_cast<QDropEvent *>(event);
    if (drop->source() != ui->lbFields || !ui->lbFields->currentItem()) {
      drop->ignore();
      return true;
    }
    // The tag is taken from the list's current row, not from the dragged data, which is why a drop
    // with no current row is refused above.
    MaintAdPubForm::guarded([&] { DropTagAt(ui->lbFields->currentItem()->text(), drop->position().toPoint()); });
    drop->acceptProposedAction();
    return true;
  }
  default: return QDialog::eventFilter(watched, event);
  }
}

bool ShowModifyAdPub(QWidget *parent) {
  Create_dmKivoGlobal();
  // Declared before the form, so it is destroyed after the controls bound to it.
  DataSource source(&MaintAdPubForm::adPaper());
  TfModifyAdPub form(&source, parent);
  return form.exec() == QDialog::Accepted;
}

// ---- List

TfMaintAdPub::TfMaintAdPub(QWidget *parent) : TStdForm(parent), ui(std::make_unique<Ui::TfMaintAdPub>()) {
  using MaintAdPubForm::guarded;
  ui->setupUi(this);
  FormCreate();
  m_source = new DataSource(&MaintAdPubForm::adPaper(), this);
  auto *model = new DatasetModel(m_source, ui->DBGrid1);
  model->setColumns(
      {QStringLiteral("Code"), QStringLiteral("Description"), QStringLiteral("Paper"), QStringLiteral("Email")},
      {QStringLiteral("Code"), QStringLiteral("Description"), QStringLiteral("Publication"), QStringLiteral("Email")});
  model->setReadOnly(true);
  ui->DBGrid1->setModel(model);
  ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
  new GridLink(ui->DBGrid1, model);
  ModifyRow = [this] { return ShowModifyAdPub(this); };
  connect(ui->bInsert, &QPushButton::clicked, this, [this] { guarded([this] { InsertClick(); }); });
  connect(ui->bEdit, &QPushButton::clicked, this, [this] { guarded([this] { EditClick(); }); });
  connect(ui->DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { guarded([this] { EditClick(); }); });
  connect(ui->bDelete, &QPushButton::clicked, this, [this] { guarded([this] { DeleteClick(); }); });
  connect(ui->bClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfMaintAdPub::~TfMaintAdPub() { FormDestroy(); }

void TfMaintAdPub::showEvent(QShowEvent *event) {
  TStdForm::showEvent(event);
  // The form is kept between uses, so the table is refreshed whenever it is shown.
  MaintAdPubForm::guarded([] { MaintAdPubForm::adPaper().refresh(); });
}

// Expects the table already in insert or edit state. Cancel in the dialog, a post that returns
// false, or an exception all lead to cancel(), so no half-made row stays behind; the exception
// then goes on to the caller, where guarded() shows it.
void TfMaintAdPub::modify() {
  db::Table &t = MaintAdPubForm::adPaper();
  bool ok = false;
  try {
    ok = ModifyRow && ModifyRow();
    if (ok) {
      t.updateRecord();
      if (t.post())
        return;
    }
  } catch (...) {
    t.cancel();
    throw;
  }
  t.cancel();
}

void TfMaintAdPub::InsertClick() {
  MaintAdPubForm::adPaper().append();
  modify();
}

void TfMaintAdPub::EditClick() {
  db::Table &t = MaintAdPubForm::adPaper();
  if (t.isEmpty())
    return;
  t.edit();
  modify();
}

void TfMaintAdPub::DeleteClick() {
  db::Table &t = MaintAdPubForm::adPaper();
  if (t.isEmpty())
    return;
  if (confirm(QStringLiteral("Delete entry for %1").arg(t.field(QStringLiteral("Code")).asString())))
    t.deleteRecord();
}

void ShowMaintAdPub() {
  Create_dmKivoGlobal();
  // The pointer is null on the first call, and again if the parent window was destroyed and took
  // the form with it.
  if (!MaintAdPub)
    MaintAdPub = new TfMaintAdPub(QApplication::activeWindow());
  MaintAdPub->exec();
}

}  // namespace kivo

#include "moc_MaintAdPub.cpp"
