/*
 * Shows a report page's settings in a dialog, checks them after each change and hands them back as
 * a page. SetPageSetup copies a page into the widgets; PageSetup builds a page from the widgets on
 * top of the stored m_page. A change of paper goes through paperChanged, which settles width and
 * height and then calls check. The check runs on the page as rebuilt from the widgets, so the
 * message and the OK button judge the same values a caller would receive.
 */
#include "documents/DesignerPageSetup.h"

#include "ui_DesignerPageSetup.h"

#include "documents/DesignerModel.h"

#include <QPushButton>

namespace kivo {

using report::Duplex;
using report::Orientation;
using report::PaperSize;

TDesignerPageSetup::TDesignerPageSetup(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TDesignerPageSetup>()) {
  ui->setupUi(this);
  const std::pair<PaperSize, QString> papers[] = {
      {PaperSize::A4, QStringLiteral("A4")}, {PaperSize::A3, QStringLiteral("A3")},
      {PaperSize::A5, QStringLiteral("A5")}, {PaperSize::Letter, tr("Letter")},
      {PaperSize::Legal, tr("Legal")},       {PaperSize::Custom, tr("Custom")}};
  // The enum value travels as item data, so findData and currentData work whatever the order or
  // the translated captions.
  for (const auto &[paper, caption] : papers)
    ui->cbPaper->addItem(caption, int(paper));
  ui->cbDuplex->addItem(tr("None"), int(Duplex::None));
  ui->cbDuplex->addItem(tr("Long edge"), int(Duplex::LongEdge));
  ui->cbDuplex->addItem(tr("Short edge"), int(Duplex::ShortEdge));
  // Connected once both lists are filled: the first item added to an empty combo box makes it
  // current and would already run paperChanged.
  connect(ui->cbPaper, &QComboBox::currentIndexChanged, this, &TDesignerPageSetup::paperChanged);
  for (QSpinBox *spin : {ui->spnWidth, ui->spnHeight, ui->spnLeftMargin, ui->spnTopMargin, ui->spnRightMargin,
                         ui->spnBottomMargin, ui->spnColumns, ui->spnColumnSpace})
    connect(spin, &QSpinBox::valueChanged, this, &TDesignerPageSetup::check);
  connect(ui->rbLandscape, &QRadioButton::toggled, this, &TDesignerPageSetup::check);
  // A default page gives the fields and the OK button a defined state before any caller sets a
  // page.
  SetPageSetup(report::PageSetup());
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
TDesignerPageSetup::~TDesignerPageSetup() = default;

void TDesignerPageSetup::SetPageSetup(const report::PageSetup &page) {
  m_page = page;
  {
    // Without the blocker the new index would run paperChanged while the other fields still hold
    // the previous page.
    const QSignalBlocker block(ui->cbPaper);
    ui->cbPaper->setCurrentIndex(ui->cbPaper->findData(int(page.paper)));
  }
  ui->spnWidth->setValue(page.width);
  ui->spnHeight->setValue(page.height);
  ui->rbLandscape->setChecked(page.orientation == Orientation::Landscape);
  ui->rbPortrait->setChecked(page.orientation == Orientation::Portrait);
  ui->cbDuplex->setCurrentIndex(ui->cbDuplex->findData(int(page.duplex)));
  ui->spnLeftMargin->setValue(page.leftMargin);
  ui->spnTopMargin->setValue(page.topMargin);
  ui->spnRightMargin->setValue(page.rightMargin);
  ui->spnBottomMargin->setValue(page.bottomMargin);
  ui->spnColumns->setValue(page.columns);
  ui->spnColumnSpace->setValue(page.columnSpace);
  ui->edTitle->setText(page.title);
  // Called by hand because the signal was blocked. For a named paper this replaces the width and
  // height set above with the paper's own.
  paperChanged();
}

void TDesignerPageSetup::paperChanged() {
  const auto paper = PaperSize(ui->cbPaper->currentData().toInt());
  const bool custom = paper == PaperSize::Custom;
  // A named paper shows its own size; a custom one starts from what was shown.
  if (!custom) {
    const report::PaperDimensions size = report::paperDimensions(paper);
    ui->spnWidth->setValue(size.width);
    ui->spnHeight->setValue(size.height);
  }
  ui->spnWidth->setEnabled(custom);
  ui->spnHeight->setEnabled(custom);
  // Needed even though the spin boxes are connected to check: setValue with an unchanged value
  // emits nothing.
  check();
}

report::PageSetup TDesignerPageSetup::PageSetup() const {
  // Starting from the stored page carries along the settings that have no widget here.
  report::PageSetup page = m_page;
  page.paper = PaperSize(ui->cbPaper->currentData().toInt());
  page.width = ui->spnWidth->value();
  page.height = ui->spnHeight->value();
  page.orientation = ui->rbLandscape->isChecked() ? Orientation::Landscape : Orientation::Portrait;
  page.duplex = Duplex(ui->cbDuplex->currentData().toInt());
  page.leftMargin = ui->spnLeftMargin->value();
  page.topMargin = ui->spnTopMargin->value();
  page.rightMargin = ui->spnRightMargin->value();
  page.bottomMargin = ui->spnBottomMargin->value();
  page.columns = ui->spnColumns->value();
  page.columnSpace = ui->spnColumnSpace->value();
  page.title = ui->edTitle->text().trimmed();
  return page;
}

QString TDesignerPageSetup::Problem() const { return pageSetupProblem(PageSetup()); }

void TDesignerPageSetup::check() {
  const QString problem = Problem();
  ui->lblProblem->setText(problem);
  ui->bbButtons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

void TDesignerPageSetup::accept() {
  // A disabled OK button does not stop code from calling accept, so the values are tested again
  // before the dialog closes.
  check();
  if (Problem().isEmpty())
    QDialog::accept();
}

}  // namespace kivo

#include "moc_DesignerPageSetup.cpp"
