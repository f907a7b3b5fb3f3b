// The spell-check data module: the Australian English speller (hunspell) and thesaurus (mythes),
// the one spell-check link that gives attached editors live spelling, the spell dialog and the
// thesaurus. The user's own words and auto-corrections are kept in the user's settings folder.
// Without a dictionary editors work unchecked (logged once, no message).
//
// The module is made at start-up, but the dictionary and the thesaurus (several megabytes each
// once read) are read when first needed: the dictionary by the first editor attached, check or
// look at the speller, the thesaurus by the first look-up. A session that writes no letter never
// holds either.
#pragma once

#include "spelling/Speller.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QPlainTextEdit;
class QTextDocument;
class QTextEdit;

namespace kivo {

// The shared link: editors attached to it get their words checked as the user types.
class TSpellLink : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  void Attach(QTextEdit *editor);
  void Attach(QPlainTextEdit *editor);
  void Detach(QObject *editor);
  bool IsAttached(const QObject *editor) const;
  int AttachedCount() const;
  // Underlines again in every attached editor (after the options or the user's words changed).
  void Recheck();

private:
  void attachDocument(QObject *editor, QTextDocument *document);
  QList<QPointer<QObject>> m_editors;
};

class T__dmSpellCheck : public QObject {
  Q_OBJECT
public:
  // `language`: the dictionary's language; `userDir`: where the user's words are kept (the
  // settings' user folder when empty).
  explicit T__dmSpellCheck(QObject *parent = nullptr, const QString &language = QStringLiteral("en_AU"),
                           const QString &userDir = QString());
  ~T__dmSpellCheck() override;
  TSpellLink &GetSpellLink() { return *m_link; }
  // The speller and the thesaurus, read on the first call.
  spelling::Speller &Speller() { return *SharedSpeller(); }
  std::shared_ptr<spelling::Speller> SharedSpeller();
  spelling::Thesaurus &Thesaurus();
  // Whether the dictionary or the thesaurus has been read yet.
  bool SpellerRead() const { return m_speller != nullptr; }
  bool ThesaurusRead() const { return m_thesaurus != nullptr; }

  // The spell dialog over the whole text (prompt "TSpellDialog"); corrections go into it. False
  // when nothing could be checked (no dictionary) or the user stopped the check.
  bool SpellCheck(QTextEdit *text);
  bool SpellCheck(QPlainTextEdit *text);
  bool SpellCheckDocument(QTextDocument *document);
  // The thesaurus on the word at the cursor (prompt "TThesaurusDialog"); the chosen word replaces
  // it. False when nothing was looked up or replaced.
  bool ThesaurusLookup(QTextEdit *text);
  bool ThesaurusLookup(QPlainTextEdit *text);

private:
  bool thesaurusAt(QTextDocument *document, int position, const std::function<void(int, int)> &select);
  TSpellLink *m_link;
  QString m_language;
  QString m_userDir;
  std::shared_ptr<spelling::Speller> m_speller;
  std::unique_ptr<spelling::Thesaurus> m_thesaurus;
};

// The one instance, created at start-up and kept to the end.
T__dmSpellCheck *dmSpellCheck();
T__dmSpellCheck &Create__dmSpellCheck();
void Free__dmSpellCheck();

// Registers the spell dialog and the thesaurus shown on screen.
void registerSpellCheckForms();

}  // namespace kivo
