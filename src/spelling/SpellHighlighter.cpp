// Live spelling in a text document.
#include "spelling/SpellHighlighter.h"

#include <QTextBlock>
#include <QTextBlockUserData>

namespace kivo::spelling {

namespace SpellHighlighter_ {

// What the last highlighting of a block found, so that a spell dialog or a test can ask.
class BlockWords : public QTextBlockUserData {
public:
  QList<Misspelling> words;
};

}  // namespace SpellHighlighter_

SpellHighlighter::SpellHighlighter(QTextDocument *document, std::shared_ptr<Speller> speller)
    : QSyntaxHighlighter(document), m_speller(std::move(speller)) {}

QList<Misspelling> SpellHighlighter::underlined(const QTextBlock &block) {
  const auto *data = dynamic_cast<const SpellHighlighter_::BlockWords *>(block.userData());
  return data ? data->words : QList<Misspelling>();
}

void SpellHighlighter::highlightBlock(const QString &text) {
  auto *data = dynamic_cast<SpellHighlighter_::BlockWords *>(currentBlockUserData());
  if (!data) {
    data = new SpellHighlighter_::BlockWords;
    setCurrentBlockUserData(data);
  }
  data->words.clear();
  if (!m_speller || !m_speller->isLoaded() || !m_speller->options.liveSpelling)
    return;
  // A merge field or picture stands in the text as one object character: it splits words.
  QString plain = text;
  plain.replace(QChar::ObjectReplacementCharacter, QLatin1Char(' '));
  data->words = m_speller->check(plain);
  for (const Misspelling &m : std::as_const(data->words)) {
    QTextCharFormat f;  // laid over the document's own format of the word
    f.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    f.setUnderlineColor(m.repeated ? QColor(0x1F, 0x5F, 0xD0) : QColor(Qt::red));
    setFormat(m.start, m.length, f);
  }
}

}  // namespace kivo::spelling

#include "moc_SpellHighlighter.cpp"
