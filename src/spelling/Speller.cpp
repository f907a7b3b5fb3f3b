// Spelling over hunspell and the thesaurus over mythes.
#include "spelling/Speller.h"

#include <hunspell.hxx>
#include <mythes.hxx>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

namespace kivo::spelling {

namespace Speller_ {

// The program's own folder first (a dictionary put beside it wins), then the system's.
QStringList searchFolders(const char *systemFolder) {
  // The order matters, because both finders return the first match. applicationDirPath() needs a
  // live application object, so without one only the system folder is searched.
  QStringList folders;
  if (QCoreApplication::instance())
    folders << QCoreApplication::applicationDirPath();
  folders << QString::fromLatin1(systemFolder);
  return folders;
}

// A missing, unreadable or unnamed file gives an empty list with no error, so a first run simply
// starts with no entries. Lines are trimmed and blank ones dropped.
QStringList readLines(const QString &fileName) {
  QStringList lines;
  QFile f(fileName);
  if (fileName.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text))
    return lines;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (!line.isEmpty())
      lines << line;
  }
  return lines;
}

// An empty name means nothing is kept on disk and counts as success. Otherwise the folder is
// created if needed, and QSaveFile puts the new content in place only at commit(), so a failed
// write leaves the old file whole.
bool writeLines(const QString &fileName, const QStringList &lines) {
  if (fileName.isEmpty())
    return true;
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QSaveFile f(fileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
    return false;
  f.write(lines.join(QLatin1Char('\n')).toUtf8());
  f.write("\n");
  return f.commit();
}

// Only the two spellings of UTF-8 turn this off, in either case. Any other name, and null too,
// selects one-byte conversion.
bool isLatin1Encoding(const char *encoding) {
  const QByteArray e = QByteArray(encoding ? encoding : "").toUpper();
  return e != "UTF-8" && e != "UTF8";
}

// A single lower-case letter rules the word out, while digits and apostrophes neither help nor
// harm. At least one letter is needed, so an empty string gives false.
bool allCapitals(const QString &word) {
  bool letters = false;
  for (const QChar c : word) {
    if (c.isLower())
      return false;
    letters = letters || c.isLetter();
  }
  return letters;
}

// "THe" matches; "THE" fails on its third letter and "TH" is too short. The size test comes first
// because at(2) needs three characters.
bool doubleCapital(const QString &word) {
  return word.size() > 2 && word.at(0).isUpper() && word.at(1).isUpper() && word.at(2).isLower();
}

// Stretches of text that are e-mail or web addresses.
QList<std::pair<int, int>> internetAddresses(const QString &text) {
  static const QRegularExpression address(
      QStringLiteral(R"((?:[a-z][a-z0-9+.-]*://|www\.)\S+|[\w.+-]+@[\w-]+(?:\.[\w-]+)+)"),
      QRegularExpression::CaseInsensitiveOption);
  QList<std::pair<int, int>> spans;
  for (auto it = address.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    spans.append({int(m.capturedStart()), int(m.capturedEnd())});
  }
  return spans;
}

}  // namespace Speller_

QList<WordSpan> words(const QString &text) {
  QList<WordSpan> spans;
  const int n = int(text.size());
  int i = 0;
  while (i < n) {
    // A word starts only at a letter, so leading digits are passed over: "3rd" yields "rd",
    // whereas "mp3" stays whole.
    if (!text.at(i).isLetter()) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < n) {
      const QChar c = text.at(i);
      if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
        ++i;
      } else if ((c == QLatin1Char('\'') || c == QChar(0x2019)) && i + 1 < n && text.at(i + 1).isLetter()) {
        // The apostrophe and the letter after it, just tested, are taken together. An apostrophe
        // with no letter behind it ends the word, so "dogs' " yields "dogs" and "don't go" yields
        // {0, 5} and {6, 2}.
        i += 2;
      } else {
        break;
      }
    }
    spans.append({start, i - start});
  }
  return spans;
}

Speller::Speller(const QString &dictionary, const QString &userWordsFile, const QString &autoCorrectFile)
    : m_userWordsFile(userWordsFile), m_autoCorrectFile(autoCorrectFile) {
  const QString aff = dictionary + QStringLiteral(".aff");
  const QString dic = dictionary + QStringLiteral(".dic");
  // A missing dictionary is not fatal: the error text is set, m_hunspell stays null, and the
  // user's words and corrections are still loaded below.
  if (dictionary.isEmpty() || !QFileInfo::exists(aff) || !QFileInfo::exists(dic)) {
    m_error = QStringLiteral("No spelling dictionary at %1").arg(dictionary.isEmpty() ? QStringLiteral("(none)") : dic);
  } else {
    m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
    m_latin1 = Speller_::isLatin1Encoding(m_hunspell->get_dict_encoding().c_str());
  }
  m_userWords = Speller_::readLines(m_userWordsFile);
  for (const QString &w : std::as_const(m_userWords))
    m_accepted.insert(w);
  for (const QString &line : Speller_::readLines(m_autoCorrectFile)) {
    // Each line is the word, a tab and its replacement. Only the first tab splits, and a line
    // without one is skipped.
    const int tab = int(line.indexOf(QLatin1Char('\t')));
    if (tab > 0)
      m_autoCorrect.insert(line.left(tab), line.mid(tab + 1));
  }
}

Speller::~Speller() = default;

QString Speller::dictionaryFor(const QString &language) {
  // Both files must lie in the same folder; a folder holding just one of them is passed over.
  for (const QString &folder : Speller_::searchFolders("/usr/share/hunspell")) {
    const QString base = QDir(folder).filePath(language);
    if (QFileInfo::exists(base + QStringLiteral(".dic")) && QFileInfo::exists(base + QStringLiteral(".aff")))
      return base;
  }
  return QString();
}

// Must mirror decode(), as both follow the dictionary's own encoding. toLatin1() cannot keep
// characters outside Latin-1, which is why dictionaryKnows() compares the round trip first.
QByteArray Speller::encode(const QString &word) const { return m_latin1 ? word.toLatin1() : word.toUtf8(); }

QString Speller::decode(const char *text) const {
  return m_latin1 ? QString::fromLatin1(text) : QString::fromUtf8(text);
}

bool Speller::dictionaryKnows(const QString &word) const {
  // With no dictionary every word passes here, so check() can then still report only doubled
  // capitals and repeated words.
  if (!m_hunspell)
    return true;
  // A word the dictionary's character set cannot hold is not one of its words.
  if (m_latin1 && word != QString::fromLatin1(word.toLatin1()))
    return false;
  return m_hunspell->spell(encode(word).toStdString());
}

bool Speller::isCorrect(const QString &word) const {
  // Accepted words are tested before the capitals rule, so a user can add a word shaped like "THe"
  // and have it pass. The match is case-sensitive.
  if (word.isEmpty() || m_accepted.contains(word))
    return true;
  if (options.doubleCapitals && Speller_::doubleCapital(word))
    return false;
  return dictionaryKnows(word);
}

QStringList Speller::suggestions(const QString &word) const {
  QStringList list;
  if (options.doubleCapitals && Speller_::doubleCapital(word)) {
    // "THe" becomes "T" + "he" and is offered first if the dictionary knows it. The test below
    // keeps hunspell from listing it twice.
    const QString mended = word.left(1) + word.mid(1).toLower();
    if (dictionaryKnows(mended))
      list << mended;
  }
  if (!m_hunspell)
    return list;
  for (const std::string &s : m_hunspell->suggest(encode(word).toStdString())) {
    const QString suggestion = decode(s.c_str());
    if (!list.contains(suggestion))
      list << suggestion;
  }
  return list;
}

void Speller::ignore(const QString &word) { m_accepted.insert(word); }

bool Speller::addWord(const QString &word) {
  const QString w = word.trimmed();
  // The test looks at the user's words and not at m_accepted, so a word ignored earlier can still
  // be added for good.
  if (w.isEmpty() || m_userWords.contains(w))
    return true;
  m_userWords << w;
  m_accepted.insert(w);
  // The word is already accepted in memory, so it passes for this run even when false is returned.
  return Speller_::writeLines(m_userWordsFile, m_userWords);
}

QString Speller::autoCorrection(const QString &word) const { return m_autoCorrect.value(word); }

bool Speller::addAutoCorrection(const QString &from, const QString &to) {
  // A tab separates the two fields in the file, so neither side may hold one. False therefore
  // means either a refused entry or a failed write.
  if (from.trimmed().isEmpty() || from.contains(QLatin1Char('\t')) || to.contains(QLatin1Char('\t')))
    return false;
  m_autoCorrect.insert(from.trimmed(), to);
  QStringList lines;
  for (auto it = m_autoCorrect.cbegin(); it != m_autoCorrect.cend(); ++it)
    lines << it.key() + QLatin1Char('\t') + it.value();
  // QHash has no fixed order; sorting keeps the rewritten file the same for the same entries.
  lines.sort();
  return Speller_::writeLines(m_autoCorrectFile, lines);
}

QList<Misspelling> Speller::check(const QString &text, const QString &previousWord) const {
  QList<Misspelling> found;
  const QList<std::pair<int, int>> addresses =
      options.ignoreInternetAddresses ? Speller_::internetAddresses(text) : QList<std::pair<int, int>>();
  QString previous = previousWord;
  // -1 means no word came before. 0 places the earlier word's end at the start of the text: after
  // "the", the text " the cat" reports {1, 3} as repeated.
  int previousEnd = previousWord.isEmpty() ? -1 : 0;
  for (const WordSpan &span : words(text)) {
    const QString word = text.mid(span.start, span.length);
    const bool inAddress = std::any_of(addresses.cbegin(), addresses.cend(), [&](const std::pair<int, int> &a) {
      return span.start >= a.first && span.start < a.second;
    });
    if (inAddress) {
      // An empty previous word is enough to stop the word after an address from counting as
      // repeated, though previousEnd stays where it was.
      previous.clear();
      continue;
    }
    // Only blanks between the two words make a repetition ("the, the" is written on purpose).
    const bool adjacent = previousEnd >= 0 && text.mid(previousEnd, span.start - previousEnd).trimmed().isEmpty();
    const bool repeated =
        options.repeatedWords && adjacent && !previous.isEmpty() && previous.compare(word, Qt::CaseInsensitive) == 0;
    // Updated after the comparison but before the skips below, so words that skip the dictionary
    // still count as the previous one: "NZ NZ" is reported.
    previous = word;
    previousEnd = span.start + span.length;
    bool hasDigit = false;
    for (const QChar c : word)
      hasDigit = hasDigit || c.isDigit();
    if (repeated) {
      found.append({span.start, span.length, word, true});
      continue;
    }
    // A single capital such as "A" is not taken for an abbreviation and goes on to isCorrect().
    if (hasDigit || (options.ignoreAbbreviations && word.size() > 1 && Speller_::allCapitals(word)))
      continue;
    if (!isCorrect(word))
      found.append({span.start, span.length, word, false});
  }
  return found;
}

Thesaurus::Thesaurus(const QString &thesaurus) {
  const QString idx = thesaurus + QStringLiteral(".idx");
  const QString dat = thesaurus + QStringLiteral(".dat");
  // Leaving m_thes null makes isLoaded() false and lookup() return nothing.
  if (thesaurus.isEmpty() || !QFileInfo::exists(idx) || !QFileInfo::exists(dat))
    return;
  m_thes = std::make_unique<MyThes>(QFile::encodeName(idx).constData(), QFile::encodeName(dat).constData());
  m_latin1 = Speller_::isLatin1Encoding(m_thes->get_th_encoding());
}

Thesaurus::~Thesaurus() = default;

QString Thesaurus::thesaurusFor(const QString &language) {
  for (const QString &folder : Speller_::searchFolders("/usr/share/mythes")) {
    const QDir dir(folder);
    // The folder outranks the name: a plain "th_en_AU" in the first folder wins over "th_en_AU_v2"
    // in the next.
    for (const QString &name : {QStringLiteral("th_%1_v2").arg(language), QStringLiteral("th_%1").arg(language)}) {
      const QString base = dir.filePath(name);
      if (QFileInfo::exists(base + QStringLiteral(".idx")) && QFileInfo::exists(base + QStringLiteral(".dat")))
        return base;
    }
  }
  return QString();
}

QList<Meaning> Thesaurus::lookup(const QString &word) const {
  QList<Meaning> meanings;
  if (!m_thes || word.trimmed().isEmpty())
    return meanings;
  const auto decode = [this](const char *s) { return m_latin1 ? QString::fromLatin1(s) : QString::fromUtf8(s); };
  // The lower-case form is tried only if the word as given has no meanings, which helps a word
  // capitalised at the start of a sentence.
  for (const QString &form : {word.trimmed(), word.trimmed().toLower()}) {
    const QByteArray bytes = m_latin1 ? form.toLatin1() : form.toUtf8();
    mentry *entries = nullptr;
    const int count = m_thes->Lookup(bytes.constData(), int(bytes.size()), &entries);
    for (int i = 0; i < count; ++i) {
      Meaning m;
      m.definition = decode(entries[i].defn ? entries[i].defn : "");
      for (int j = 0; j < entries[i].count; ++j)
        m.synonyms << decode(entries[i].psyns[j]);
      meanings << m;
    }
    // The entries belong to the library's lookup and must be released with the same count.
    // decode() has already copied their strings into QStrings.
    if (count > 0)
      m_thes->CleanUpAfterLookup(&entries, count);
    if (!meanings.isEmpty())
      break;
  }
  return meanings;
}

}  // namespace kivo::spelling
