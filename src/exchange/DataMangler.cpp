// "Data Mangler".
#include "exchange/DataMangler.h"

#include "common/Dialogs.h"
#include "ui/JobRunner.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

namespace kivo {

namespace DataManglerForm {

// One mangling run under the please-wait window and its Cancel; the message at the end says what
// was kept. The run reads and writes tables of its own, beside the window, which keeps painting.
void run(const QString &caption, const QString &doneText, const std::function<TMangleResult(ProgressSink &)> &work) {
  // An exception that reaches this point skips both closing messages and is shown with its own
  // text instead, followed by the assurance that the table is as it was.
  try {
    // Declared outside the job because the lambda fills it by reference; it is read once runJob
    // has returned.
    TMangleResult r;
    runJob(pleaseWaitView(caption), [&](ProgressSink &progress) { r = work(progress); });
    // A cancel comes back as a flag in the result, not as an exception, so it is told apart from
    // doneText here and from errors in the catch.
    showMessage(r.Cancelled ? QStringLiteral("Cancelled: nothing was changed") : doneText);
  } catch (const std::exception &e) {
    messageDlg(QString::fromStdString(e.what()) + QStringLiteral("\nNothing was changed."), MsgType::Error, Ok);
  }
}

}  // namespace DataManglerForm

// An empty random gets a generator seeded from Qt's global one, so each form starts from a
// different seed. A caller that passes its own source decides the values itself. Both buttons work
// from the one m_random kept here.
TfDataMangler::TfDataMangler(QWidget *parent, TMangleRandom random)
    : QDialog(parent),
      m_random(random ? std::move(random) : MangleRandomFromSeed(QRandomGenerator::global()->generate())) {
  setObjectName(QStringLiteral("fDataMangler"));
  setWindowTitle(QStringLiteral("Data Mangler"));
  auto *layout = new QVBoxLayout(this);
  auto *text = new QLabel(QStringLiteral("Replaces the data with made-up demonstration data. Each button works on "
                                         "the whole table; Cancel in the progress window keeps it as it was."),
                          this);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto *row = new QHBoxLayout;
  // Adds each button to the row as it is made, so the order of the calls is the order on screen:
  // the stretch added before Close pushes it to the right edge.
  const auto button = [&](const QString &caption, const char *name) {
    auto *b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    row->addWidget(b);
    return b;
  };
  QPushButton *contacts = button(QStringLiteral("Contacts"), "bContacts");
  QPushButton *property = button(QStringLiteral("Property"), "bProperty");
  row->addStretch();
  QPushButton *close = button(QStringLiteral("Close"), "bClose");
  layout->addLayout(row);
  connect(contacts, &QPushButton::clicked, this, [this] { ContactsClick(); });
  connect(property, &QPushButton::clicked, this, [this] { PropertyClick(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

TfDataMangler::~TfDataMangler() = default;

void TfDataMangler::ContactsClick() {
  DataManglerForm::run(QStringLiteral("Mangling Contacts"), QStringLiteral("done"),
                       [this](ProgressSink &progress) { return MangleContacts(m_random, progress); });
}

void TfDataMangler::PropertyClick() {
  DataManglerForm::run(QStringLiteral("Mangling Property"), QStringLiteral("Done"),
                       [this](ProgressSink &progress) { return MangleProperties(m_random, progress); });
}

void ShowDataMangler() {
  // The form lives on the stack and exec() blocks until it is closed, so its random source ends
  // with it and the next opening seeds a new one.
  TfDataMangler form(QApplication::activeWindow());
  form.exec();
}

}  // namespace kivo

#include "moc_DataMangler.cpp"
