// The tip of the day window.
#include "ui/TipWin.h"

#include "ui/UsefulUi.h"

#include "ui_TipWin.h"

#include <QRandomGenerator>

namespace kivo {

// Shows the rows of a tip table one at a time, each with its number. TipNumber is a global that
// has to stay in step with the cursor of totd_: NewTip sets both, and NextTip and PriorTip move
// the cursor and adjust the number by the result. UpdateTipWindow only draws what the two hold, so
// it has to follow every move.
int TipNumber = 0;
QPointer<TTipWindow> TipWindow;

TTipWindow::TTipWindow(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(new Ui::TTipWindow) {
  ui->setupUi(this);
  // Where more help is: the guides the office keeps in the Learning Centre.
  ui->lHelpDesk->setText(QStringLiteral("More help: \"The Learning Centre\" on the main menu"));
  ui->mTip->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
  // One number with its shadow: the grey copy lies two pixels down and right, behind the number.
  QFont numberFont = ui->lTipNo->font();
  numberFont.setBold(true);
  // pointSize() is -1 for a font sized in pixels, hence the fallback: 9 points become 18, and so
  // does a pixel font.
  numberFont.setPointSize(numberFont.pointSize() > 0 ? numberFont.pointSize() * 2 : 18);
  for (QLabel *l : {ui->lTipNoShadow, ui->lTipNo})
    l->setFont(numberFont);
  QPalette shadow = ui->lTipNoShadow->palette();
  shadow.setColor(QPalette::WindowText, Qt::gray);
  ui->lTipNoShadow->setPalette(shadow);
  ui->lTipNoShadow->lower();
  // Room for a four-figure number in that font.
  const QSize room(ui->lTipNo->fontMetrics().horizontalAdvance(QStringLiteral("9999")) + 6,
                   ui->lTipNo->fontMetrics().height() + 4);
  ui->lTipNo->setGeometry(QRect(QPoint(0, 0), room));
  ui->lTipNoShadow->setGeometry(QRect(QPoint(2, 2), room));
  // Two pixels more each way, so that the shifted shadow is not cut off.
  ui->pTipNumber->setFixedSize(room + QSize(2, 2));
  // Gives 0 to bound - 1. It must be set before the NewTip() call below, which uses it.
  random_ = [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); };
  connect(ui->bbNext, &QPushButton::clicked, this, &TTipWindow::NextTip);
  connect(ui->bbPrevious, &QPushButton::clicked, this, &TTipWindow::PriorTip);
  connect(ui->bbRandom, &QPushButton::clicked, this, [this] {
    NewTip();
    UpdateTipWindow();
  });
  ui->bbOK->setFocus();
  totd_.open();
  NewTip();
  UpdateTipWindow();
}

// Defined here, where Ui::TTipWindow is a complete type, as the unique_ptr needs to delete it.
TTipWindow::~TTipWindow() = default;

void TTipWindow::NewTip() {
  const int rows = totd_.recordCount();
  // An offset from the first row: with 10 rows a draw of 3 moves three rows on and is shown as 4.
  // An empty table never reaches random_.
  TipNumber = rows > 0 ? random_(rows) : 0;
  totd_.first();
  totd_.moveBy(TipNumber);
}

void TTipWindow::UpdateTipWindow() {
  ui->mTip->setPlainText(totd_.isEmpty() ? QString() : totd_.field(QStringLiteral("tip")).asString());
  const QString number = QString::number(TipNumber + 1);
  ui->lTipNo->setText(number);
  ui->lTipNoShadow->setText(number);
}

void TTipWindow::NextTip() {
  // Adds what moveBy returns rather than 1, so a move that goes nowhere leaves the number as it
  // was.
  TipNumber += totd_.moveBy(1);
  UpdateTipWindow();
}

void TTipWindow::PriorTip() {
  TipNumber += totd_.moveBy(-1);
  UpdateTipWindow();
}

QString TTipWindow::TipText() const { return ui->mTip->toPlainText(); }

void ShowTipWindow() {
  TTipWindow *w = CheckAndCreateForm(TipWindow);
  w->show();
  w->raise();
}

}  // namespace kivo

#include "moc_TipWin.cpp"
