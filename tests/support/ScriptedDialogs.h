// A dialogs service for tests: prompts are answered from a script, and any prompt the test did
// not expect fails it.
#pragma once

#include "common/Dialogs.h"

#include <QList>
#include <QRegularExpression>

#include <deque>

namespace kivo::test {

// Installed for its lifetime (the previous service comes back on destruction):
//
//   ScriptedDialogs d;
//   d.expect("message", "Password incorrect").answer(kivo::Ok);
//   d.expect("input", "Where is your data").answer(kivo::Ok, "/data");
//   d.expect("TfDataFileCodeError").answer(kivo::Retry).times(2);
//
// A prompt is matched against the queued expectations in queue order; the first one that matches
// answers it. An expectation matches on the kind (exactly) and, when given, a text pattern that
// must occur in the prompt's text or its caption (a plain text is a case-sensitive substring; a
// QRegularExpression is searched). Further conditions narrow it: caption(), buttons(), type().
// A prompt nothing matches fails the test with its kind, caption and text, and is answered Cancel.
// Expectations not used up when the object is destroyed (or at verify()) fail the test.
class ScriptedDialogs final : public kivo::Dialogs {
public:
  class Expectation {
  public:
    // The answer given; for inputs and prompts also the text or files chosen. Without answer()
    // the prompt is answered Ok with its own proposed value.
    Expectation &answer(kivo::DlgButton button, const QString &value = QString());
    Expectation &answerFiles(const QStringList &files);  // Ok with these files
    // A custom form's answer: the button and the choices made on it.
    Expectation &answerFields(kivo::DlgButton button, const QVariantMap &fields = {});
    Expectation &caption(const QString &part);   // caption must contain this too
    Expectation &buttons(kivo::DlgButtons set);  // the prompt must offer exactly these
    Expectation &type(kivo::MsgType t);
    Expectation &times(int n);  // answers n matching prompts (default 1)
    Expectation &anyNumberOfTimes();

    QString describe() const;

  private:
    friend class ScriptedDialogs;
    bool matches(const kivo::Prompt &p) const;
    kivo::Answer answerFor(const kivo::Prompt &p) const;

    QString kind_;
    QString text_;
    QRegularExpression regex_;
    bool useRegex_ = false;
    QString caption_;
    kivo::DlgButtons buttons_ = -1;
    int type_ = -1;
    bool answered_ = false;
    kivo::Answer answer_;
    int remaining_ = 1;  // < 0: any number
  };

  ScriptedDialogs();
  ~ScriptedDialogs() override;
  ScriptedDialogs(const ScriptedDialogs &) = delete;
  ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

  Expectation &expect(const QString &kind, const QString &textPart = QString());
  Expectation &expect(const QString &kind, const QRegularExpression &pattern);

  kivo::Answer ask(const kivo::Prompt &prompt) override;

  // Every prompt seen, in order, answered or not.
  const QList<kivo::Prompt> &seen() const { return seen_; }
  // Whether a prompt of this kind whose text or caption contains `part` was seen.
  bool saw(const QString &kind, const QString &part = QString()) const;
  // Expectations still waiting for a prompt.
  int pending() const;
  // Fails the test for every expectation not used up, then forgets them all.
  void verify();

private:
  std::deque<Expectation> queue_;  // a deque keeps references handed out by expect() valid
  QList<kivo::Prompt> seen_;
  kivo::Dialogs *previous_ = nullptr;
};

// How a prompt reads in a failure message: kind, caption and text.
QString describePrompt(const kivo::Prompt &p);

}  // namespace kivo::test
