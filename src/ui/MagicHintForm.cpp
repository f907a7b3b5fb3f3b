// The application's hints as balloons.
#include "ui/MagicHintForm.h"

#include "common/KivoINIFile.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

namespace kivo {

// Turns the application's tool-tip requests into balloons. An event filter on the application
// object sees each request before the widget does, splits the widget's hint in two and shows it
// through one shared balloon control, or as a plain tip while balloons are off.
QPointer<TfMagicHintForm> fMagicHintForm;

QString ShortHint(const QString &hint) {
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  return bar < 0 ? hint : hint.left(bar);
}

// "Save|Keeps the changes" gives "Keeps the changes"; a second bar stays in the text, so "A|B|C"
// gives "B|C".
QString LongHint(const QString &hint) {
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  return bar < 0 ? hint : hint.mid(bar + 1);
}

TfMagicHintForm::TfMagicHintForm(QObject *parent) : QObject(parent), m_balloon(new TBalloonControl(this)) {
  setObjectName(QStringLiteral("fMagicHintForm"));
  m_balloon->Duration = 4;
  m_balloon->BalloonType = blnInfo;
  m_balloon->Horizontal = blnLeft;
  m_balloon->Vertical = blnTop;
  qApp->installEventFilter(this);
}

// qApp is already null when the application, as parent, deletes this form during its own
// destruction.
TfMagicHintForm::~TfMagicHintForm() {
  if (qApp)
    qApp->removeEventFilter(this);
}

void TfMagicHintForm::SetBalloonsOn(bool on) {
  m_on = on;
  if (!on)
    if (TBalloon *b = ShowingBalloon())
      b->Close();
}

bool TfMagicHintForm::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::ToolTip)
    return false;
  auto *control = qobject_cast<QWidget *>(watched);
  if (!control)
    return false;
  const QString hint = control->toolTip();
  if (hint.isEmpty())
    return false;  // Qt goes on to the parent, as the old hints did
  auto *help = static_cast<QHelpEvent *>(event);
  // Qt stops offering the request to parent widgets only when it is accepted and the filter
  // returns true.
  event->accept();
  if (!m_on) {
    QToolTip::showText(help->globalPos(), ShortHint(hint), control);
    return true;
  }
  QToolTip::hideText();
  const QString title = ShortHint(hint);
  const QString explanation = LongHint(hint);
  m_balloon->Control = control;
  m_balloon->Title = title;
  // A hint without a bar has equal parts, so the text is left empty rather than repeating the
  // title.
  m_balloon->Text = explanation != title ? QStringList{explanation} : QStringList{};
  if (!control->isWindow()) {
    const QWidget *owner = control->window();
    const QPoint centre = OriginOwner(control);
    // In a window 800 wide, a centre at 600 gives blnLeft; one at exactly 400 is not past the
    // middle and gives blnRight.
    m_balloon->Horizontal = centre.x() > owner->width() / 2 ? blnLeft : blnRight;
    m_balloon->Vertical = centre.y() > owner->height() / 2 ? blnTop : blnBottom;
  }
  m_balloon->Show();
  return true;
}

TfMagicHintForm *CreateMagicHintForm() {
  // The setting is read only on creation; a later call leaves the current switch alone.
  if (!fMagicHintForm) {
    fMagicHintForm = new TfMagicHintForm(qApp);
    fMagicHintForm->SetBalloonsOn(kivoIni().GetShowHelpBalloons());
  }
  return fMagicHintForm;
}

}  // namespace kivo

#include "moc_MagicHintForm.cpp"
