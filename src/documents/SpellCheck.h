// The spell-check data module: one spell-check link that advert editors attach to, the spell
// checker and the thesaurus. The checking itself is not part of this version yet.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QTextEdit;

namespace kivo {

// The shared link: editors attached to it get their words checked as the user types.
class TSpellLink : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  void Attach(QTextEdit *editor);
  void Detach(QTextEdit *editor);
  bool IsAttached(const QTextEdit *editor) const;
  int AttachedCount() const;

private:
  QList<QPointer<QTextEdit>> m_editors;
};

class T__dmSpellCheck : public QObject {
  Q_OBJECT
public:
  explicit T__dmSpellCheck(QObject *parent = nullptr);
  TSpellLink &GetSpellLink() { return *m_link; }
  // Runs the spell checker over the text; corrections go into it. False: nothing was checked.
  bool SpellCheck(QTextEdit *text);
  // The thesaurus on the word at the cursor. False: nothing was looked up.
  bool ThesaurusLookup(QTextEdit *text);

private:
  TSpellLink *m_link;
};

// The one instance, created at start-up and kept to the end.
T__dmSpellCheck *dmSpellCheck();
T__dmSpellCheck &Create__dmSpellCheck();
void Free__dmSpellCheck();

}  // namespace kivo
