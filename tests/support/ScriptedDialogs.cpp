// The scripted dialogs service: matching prompts against a test's expectations.
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace kivo::test {

QString describePrompt(const kivo::Prompt &p) {
  return QStringLiteral("kind \"%1\", caption \"%2\", text \"%3\"").arg(p.kind, p.caption, p.text);
}

// A non-empty value is stored both as the single value and as a one-item list, so callers reading
// either see it; an empty value leaves the list empty.
ScriptedDialogs::Expectation &ScriptedDialogs::Expectation::answer(kivo::DlgButton button, const QString &value) {
  answered_ = true;
  answer_.button = button;
  answer_.value = value;
  answer_.values = value.isEmpty() ? QStringList() : QStringList{value};
  return *this;
}

// The first file doubles as the single value; with an empty list that value is an empty string and
// the button is still Ok.
ScriptedDialogs::Expectation &ScriptedDialogs::Expectation::answerFiles(const QStringList &files) {
  answered_ = true;
  answer_.button = kivo::Ok;
  answer_.values = files;
  answer_.value = files.value(0);
  return *this;
}

ScriptedDialogs::Expectation &ScriptedDialogs::Expectation::answerFields(kivo::DlgButton button,
                                                                         const QVariantMap &fields) {
  answered_ = true;
  answer_.button = button;
  answer_.fields = fields;
  return *this;
}

ScriptedDialogs::Expectation &ScriptedDialogs::Expectation::caption(const QString &part) {
  caption_ = part;
  return *this;
}

ScriptedDialogs::Expectation &ScriptedDialogs::Expectation::buttons(kivo::DlgButtons set) {
  buttons_ = set;
  return *this;
}

// Held as an int so that -1 can mean no condition on the type.
ScriptedDialogs::Expectation &ScriptedDialogs::Expectation::type(kivo::MsgType t) {
  type_ = static_cast<int>(t);
  return *this;
}

// A negative n is raised to 0, because a count below zero means unlimited. With 0 the expectation
// matches nothing and verify() does not report it.
ScriptedDialogs::Expectation &ScriptedDialogs::Expectation::times(int n) {
  remaining_ = n < 0 ? 0 : n;
  return *this;
}

// ask() never lowers -1, and pending() and verify() look only for counts above 0, so this one may
// also go unused without failing the test.
ScriptedDialogs::Expectation &ScriptedDialogs::Expectation::anyNumberOfTimes() {
  remaining_ = -1;
  return *this;
}

QString ScriptedDialogs::Expectation::describe() const {
  QString s = QStringLiteral("kind \"%1\"").arg(kind_);
  if (useRegex_)
    s += QStringLiteral(", pattern /%1/").arg(regex_.pattern());
  else if (!text_.isEmpty())
    s += QStringLiteral(", text \"%1\"").arg(text_);
  if (!caption_.isEmpty())
    s += QStringLiteral(", caption \"%1\"").arg(caption_);
  return s;
}

// An expectation that is used up stops matching, which lets a later one in the queue take the next
// similar prompt.
bool ScriptedDialogs::Expectation::matches(const kivo::Prompt &p) const {
  if (remaining_ == 0 || p.kind != kind_)
    return false;
  if (useRegex_) {
    if (!regex_.match(p.text).hasMatch() && !regex_.match(p.caption).hasMatch())
      return false;
  } else if (!text_.isEmpty() && !p.text.contains(text_) && !p.caption.contains(text_)) {
    return false;
  }
  if (!caption_.isEmpty() && !p.caption.contains(caption_))
    return false;
  if (buttons_ >= 0 && p.buttons != buttons_)
    return false;
  if (type_ >= 0 && static_cast<int>(p.type) != type_)
    return false;
  return true;
}

kivo::Answer ScriptedDialogs::Expectation::answerFor(const kivo::Prompt &p) const {
  if (answered_)
    return answer_;
  kivo::Answer a;
  a.button = kivo::Ok;
  a.value = p.value;
  if (!p.value.isEmpty())
    a.values = QStringList{p.value};
  return a;
}

// previous_ is the last member, so the queue and the seen list already exist when this object is
// installed.
ScriptedDialogs::ScriptedDialogs() : previous_(kivo::setDialogs(this)) {}

// Nested instances must go in reverse order of creation, or the wrong service is put back.
ScriptedDialogs::~ScriptedDialogs() {
  kivo::setDialogs(previous_);
  verify();
}

ScriptedDialogs::Expectation &ScriptedDialogs::expect(const QString &kind, const QString &textPart) {
  Expectation &e = queue_.emplace_back();
  e.kind_ = kind;
  e.text_ = textPart;
  return e;
}

ScriptedDialogs::Expectation &ScriptedDialogs::expect(const QString &kind, const QRegularExpression &pattern) {
  Expectation &e = queue_.emplace_back();
  e.kind_ = kind;
  e.regex_ = pattern;
  e.useRegex_ = true;
  return e;
}

kivo::Answer ScriptedDialogs::ask(const kivo::Prompt &prompt) {
  seen_.append(prompt);
  // Two single expectations for the same prompt answer the first and second occurrence in turn; an
  // unlimited one placed earlier hides later ones that match the same prompts.
  for (Expectation &e : queue_) {
    if (!e.matches(prompt))
      continue;
    if (e.remaining_ > 0)
      --e.remaining_;
    return e.answerFor(prompt);
  }
  ADD_FAILURE() << "Unexpected prompt: " << describePrompt(prompt).toStdString();
  return kivo::Answer{};
}

bool ScriptedDialogs::saw(const QString &kind, const QString &part) const {
  for (const kivo::Prompt &p : seen_)
    if (p.kind == kind && (part.isEmpty() || p.text.contains(part) || p.caption.contains(part)))
      return true;
  return false;
}

// Counts expectations, not prompts: one set to times(3) and used once adds 1, not 2.
int ScriptedDialogs::pending() const {
  int n = 0;
  for (const Expectation &e : queue_)
    if (e.remaining_ > 0)
      ++n;
  return n;
}

void ScriptedDialogs::verify() {
  for (const Expectation &e : queue_)
    if (e.remaining_ > 0)
      ADD_FAILURE() << "Expected prompt never came (" << e.remaining_ << " left): " << e.describe().toStdString();
  // Emptying the queue keeps the destructor from reporting the same failures again after an
  // explicit call; references handed out by expect() are invalid from here.
  queue_.clear();
}

}  // namespace kivo::test
