/*
 * Asks under what name and in which of two places a page's thumbnail should go, and hands back the
 * answer without writing a file itself. ShowReportThumbnail packs the picture and the proposed
 * name into a prompt for the dialogs service. The handler registered under the same kind fills the
 * dialog from those fields and packs the result back, so both sides must use the same field names.
 */
#include "documents/ReportThumbnail.h"

#include "ui_ReportThumbnail.h"

#include "common/Dialogs.h"
#include "ui/WidgetDialogs.h"

#include <QPixmap>

namespace kivo {

namespace ReportThumbnail_ {

const QString kKind = QStringLiteral("TfReportThumbnail");

}  // namespace ReportThumbnail_

TfReportThumbnail::TfReportThumbnail(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfReportThumbnail>()) {
  ui->setupUi(this);
  connect(ui->bStandard, &QPushButton::clicked, this, [this] {
    // Set before accept(), so the choice is in place when exec() returns and Branded() is read.
    m_branded = false;
    accept();
  });
  connect(ui->bBranded, &QPushButton::clicked, this, [this] {
    m_branded = true;
    accept();
  });
}

TfReportThumbnail::~TfReportThumbnail() = default;

void TfReportThumbnail::SetPicture(const QImage &picture) { ui->iThumbnail->setPixmap(QPixmap::fromImage(picture)); }
void TfReportThumbnail::SetFileName(const QString &name) { ui->eFileName->setText(name); }
QString TfReportThumbnail::FileName() const { return ui->eFileName->text().trimmed(); }

bool ShowReportThumbnail(const QImage &picture, QString &name, bool &branded) {
  Prompt p;
  p.kind = ReportThumbnail_::kKind;
  p.caption = QCoreApplication::translate("TfReportThumbnail", "Save Report Thumbnail");
  p.buttons = OkCancel;
  p.fields = {{QStringLiteral("picture"), picture}, {QStringLiteral("FileName"), name}};
  const Answer a = dialogs().ask(p);
  if (a.button != Ok) {
    return false;
  }
  // A cancel has returned by now, leaving the caller's values untouched. An answer without
  // "FileName" keeps the proposed name; a missing target, or one other than "Branded", counts as
  // standard.
  name = a.fields.value(QStringLiteral("FileName"), name).toString();
  branded = a.fields.value(QStringLiteral("target")).toString() == QLatin1String("Branded");
  return true;
}

void registerReportThumbnailForm() {
  registerPromptForm(ReportThumbnail_::kKind, [](const Prompt &p, QWidget *parent) {
    TfReportThumbnail form(parent);
    form.SetPicture(p.fields.value(QStringLiteral("picture")).value<QImage>());
    form.SetFileName(p.fields.value(QStringLiteral("FileName")).toString());
    Answer a;
    a.button = form.exec() == QDialog::Accepted ? Ok : Cancel;
    a.fields = {{QStringLiteral("FileName"), form.FileName()},
                {QStringLiteral("target"), form.Branded() ? QStringLiteral("Branded") : QStringLiteral("Standard")}};
    return a;
  });
}

}  // namespace kivo

#include "moc_ReportThumbnail.cpp"
