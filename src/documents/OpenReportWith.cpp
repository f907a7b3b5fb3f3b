/*
 * Asks where a report run should go and remembers the answer for as long as the program runs.
 * ShowOpenReportWith sends the last choice out with the prompt; the registered form sets its radio
 * buttons from it and answers with the button checked at closing. That answer becomes the next
 * starting choice.
 */
#include "documents/OpenReportWith.h"

#include "ui_OpenReportWith.h"

#include "common/Dialogs.h"
#include "ui/WidgetDialogs.h"

#include <algorithm>

namespace kivo {

namespace OpenReportWith_ {

const QString kKind = QStringLiteral("TfOpenReportWith");
int lastChoice = 0;

}  // namespace OpenReportWith_

TfOpenReportWith::TfOpenReportWith(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfOpenReportWith>()) {
  ui->setupUi(this);
}

TfOpenReportWith::~TfOpenReportWith() = default;

// 0 is also the answer when no button is checked.
int TfOpenReportWith::Choice() const {
  if (ui->rbWordProcessor->isChecked()) {
    return 1;
  }
  return ui->rbAssociated->isChecked() ? 2 : 0;
}

void TfOpenReportWith::SetChoice(int choice) {
  ui->rbReport->setChecked(choice == 0);
  ui->rbWordProcessor->setChecked(choice == 1);
  ui->rbAssociated->setChecked(choice == 2);
}

int ShowOpenReportWith() {
  Prompt p;
  p.kind = OpenReportWith_::kKind;
  p.caption = QCoreApplication::translate("TfOpenReportWith", "Open Report With");
  p.buttons = Ok;
  p.fields = {{QStringLiteral("choice"), OpenReportWith_::lastChoice}};
  const Answer a = dialogs().ask(p);
  // An answer without the field keeps the last choice. Others are forced into 0 to 2, so 7 is
  // stored as 2 and -1 as 0.
  const int choice = a.fields.value(QStringLiteral("choice"), OpenReportWith_::lastChoice).toInt();
  OpenReportWith_::lastChoice = std::clamp(choice, 0, 2);
  return OpenReportWith_::lastChoice;
}

void registerOpenReportWithForm() {
  registerPromptForm(OpenReportWith_::kKind, [](const Prompt &p, QWidget *parent) {
    TfOpenReportWith form(parent);
    form.SetChoice(p.fields.value(QStringLiteral("choice")).toInt());
    form.exec();
    Answer a;
    a.button = Ok;  // however it is closed, the choice stands
    a.fields = {{QStringLiteral("choice"), form.Choice()}};
    return a;
  });
}

}  // namespace kivo

#include "moc_OpenReportWith.cpp"
