// The invisible hint form: turns the application's two-part hints into balloons.
#pragma once

#include "ui/Balloon.h"

#include <QObject>
#include <QPointer>

namespace kivo {

// "Title|Explanation": the short part is the text before the first "|", the long part the text
// after it (both the whole hint when it holds no "|").
QString ShortHint(const QString &hint);
QString LongHint(const QString &hint);

// Watches every tool-tip request of the application (an application event filter on
// QEvent::ToolTip). The first widget under the mouse with a tool tip gets, while balloons are
// on, a balloon: title = the short part, explanation = the long part when it differs from the
// short one; the stem points at the corner of the widget facing the middle of its window (a
// widget right of the middle gets a balloon to its left, one below the middle a balloon above it).
// While balloons are off the plain tool tip shows the short part only.
class TfMagicHintForm : public QObject {
  Q_OBJECT
public:
  explicit TfMagicHintForm(QObject *parent = nullptr);
  ~TfMagicHintForm() override;

  bool BalloonsOn() const { return m_on; }
  void SetBalloonsOn(bool on);
  TBalloonControl *Balloon() const { return m_balloon; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  TBalloonControl *m_balloon = nullptr;
  bool m_on = true;
};

// The one instance.
extern QPointer<TfMagicHintForm> fMagicHintForm;

// The start-up step: creates the form (owned by the application) with balloons following
// [Setup] ShowHelpBalloons; returns the existing one when called again.
TfMagicHintForm *CreateMagicHintForm();

}  // namespace kivo
