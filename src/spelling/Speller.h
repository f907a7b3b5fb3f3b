// Spelling over a hunspell dictionary and the thesaurus over a mythes one, with the user's own
// words and auto-corrections kept in files of the user's settings folder.
//
//   Speller speller(Speller::dictionaryFor("en_AU"), userDir + "/UserWords.adu", userDir + "/AutoCorrect.acl");
//   if (!speller.isCorrect("color")) ... speller.suggestions("color");
//   for (const Misspelling &m : speller.check(text)) ...
//   Thesaurus thesaurus(Thesaurus::thesaurusFor("en_AU"));
//   thesaurus.lookup("happy");
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class Hunspell;
class MyThes;

namespace kivo::spelling {

// What the checker looks at, as the spell options offer them.
struct SpellOptions {
  bool liveSpelling = true;             // underline as the user types
  bool liveCorrection = true;           // apply the auto-corrections as the user types
  bool ignoreAbbreviations = true;      // words in capitals only ("NZ", "REINZ") pass
  bool ignoreInternetAddresses = true;  // e-mail and web addresses pass
  bool doubleCapitals = true;           // "THe" is flagged
  bool repeatedWords = true;            // "the the" is flagged
};

// One word the checker objects to, by its place in the checked text.
struct Misspelling {
  int start = 0;
  int length = 0;
  QString word;
  bool repeated = false;  // a repeated word (spelt right)
  bool operator==(const Misspelling &) const = default;
};

class Speller {
public:
  // `dictionary`: the dictionary's path without ".aff"/".dic". The word and correction files need
  // not exist yet; empty names keep the user's additions for this run only.
  Speller(const QString &dictionary, const QString &userWordsFile = QString(),
          const QString &autoCorrectFile = QString());
  ~Speller();
  Speller(const Speller &) = delete;
  Speller &operator=(const Speller &) = delete;

  // The dictionary shipped for a language ("en_AU"): its path without extension, empty when the
  // system has none.
  static QString dictionaryFor(const QString &language);

  bool isLoaded() const { return m_hunspell != nullptr; }
  QString error() const { return m_error; }

  SpellOptions options;

  // A single word: right by the dictionary, the user's words or the words ignored this run.
  bool isCorrect(const QString &word) const;
  QStringList suggestions(const QString &word) const;
  // Passes the word for the rest of the run.
  void ignore(const QString &word);
  // Adds the word to the user's words (kept in their file); false when the file cannot be written.
  bool addWord(const QString &word);
  QStringList userWords() const { return m_userWords; }

  // The auto-correction for a word, empty when it has none.
  QString autoCorrection(const QString &word) const;
  bool addAutoCorrection(const QString &from, const QString &to);

  // Every word of `text` the checker objects to, in order. `previousWord` is the word that stood
  // before the text (for a repeated word across a boundary).
  QList<Misspelling> check(const QString &text, const QString &previousWord = QString()) const;

private:
  bool dictionaryKnows(const QString &word) const;
  QByteArray encode(const QString &word) const;
  QString decode(const char *text) const;

  std::unique_ptr<Hunspell> m_hunspell;
  bool m_latin1 = false;
  QString m_error;
  QString m_userWordsFile;
  QString m_autoCorrectFile;
  QStringList m_userWords;
  QSet<QString> m_accepted;  // user words and ignored words
  QHash<QString, QString> m_autoCorrect;
};

// One sense of a word in the thesaurus: its description and the words of that sense.
struct Meaning {
  QString definition;
  QStringList synonyms;
};

class Thesaurus {
public:
  // `thesaurus`: the path without ".idx"/".dat".
  explicit Thesaurus(const QString &thesaurus);
  ~Thesaurus();
  Thesaurus(const Thesaurus &) = delete;
  Thesaurus &operator=(const Thesaurus &) = delete;

  static QString thesaurusFor(const QString &language);

  bool isLoaded() const { return m_thes != nullptr; }
  // The senses of a word (looked up as given, then in lower case); empty when it has none.
  QList<Meaning> lookup(const QString &word) const;

private:
  std::unique_ptr<MyThes> m_thes;
  bool m_latin1 = true;
};

// Splits text into words: letters with inner apostrophes ("don't"), by start and length.
struct WordSpan {
  int start = 0;
  int length = 0;
};
QList<WordSpan> words(const QString &text);

}  // namespace kivo::spelling
