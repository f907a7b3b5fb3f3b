// Live spelling: words the speller objects to are underlined with a red wave in a text document,
// block by block as the text changes. The document's own formats are left as they are.
#pragma once

#include "spelling/Speller.h"

#include <QSyntaxHighlighter>

#include <memory>

namespace kivo::spelling {

class SpellHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
public:
  SpellHighlighter(QTextDocument *document, std::shared_ptr<Speller> speller);
  Speller *speller() const { return m_speller.get(); }
  // The words underlined in one block, as the last highlighting found them.
  static QList<Misspelling> underlined(const QTextBlock &block);

protected:
  void highlightBlock(const QString &text) override;

private:
  std::shared_ptr<Speller> m_speller;
};

}  // namespace kivo::spelling
