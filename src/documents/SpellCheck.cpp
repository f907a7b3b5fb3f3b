// The spell-check data module.
#include "documents/SpellCheck.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "spelling/SpellHighlighter.h"
#include "ui/WidgetDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kivo {

namespace SpellCheck_ {

// A QPointer turns null when the module is deleted, so a later Create makes a new one and freeing
// twice only deletes null.
QPointer<T__dmSpellCheck> g_spellCheck;

const QString kSpellDialogKind = QStringLiteral("TSpellDialog");
const QString kThesaurusKind = QStringLiteral("TThesaurusDialog");
// Detach and Recheck find the highlighter by this name among the document's children, so no
// separate list of highlighters is kept.
constexpr char kHighlighterName[] = "kivoSpellHighlighter";

// Gives null for a null editor or any other kind of object; callers rely on that to skip it.
QTextDocument *documentOf(QObject *editor) {
  if (auto *e = qobject_cast<QTextEdit *>(editor))
    return e->document();
  if (auto *e = qobject_cast<QPlainTextEdit *>(editor))
    return e->document();
  return nullptr;
}

// The auto-correction of the word just finished, as the user types a blank or a stop after it.
void autoCorrect(QTextDocument *document, spelling::Speller &speller, int position, int added) {
  // Only a single added character counts as typing, so longer pasted or loaded text is left as it
  // is.
  if (added != 1 || !speller.options.liveCorrection)
    return;
  // An apostrophe is punctuation but does not finish a word, or "don't" would be cut at "don". The
  // call arrives queued, so the text is read as it is now; a position past the end gives a null
  // character, which stops here.
  const QChar typed = document->characterAt(position);
  if (!(typed.isSpace() || typed.isPunct()) || typed == QLatin1Char('\''))
    return;
  const QTextBlock block = document->findBlock(position);
  const QString text = block.text();
  // Offsets are relative to the block. In a block starting at 10, a blank typed at 13 after "teh"
  // gives end 3; start walks back to 0 and the word is "teh".
  const int end = position - block.position();
  int start = end;
  while (start > 0 && (text.at(start - 1).isLetterOrNumber() || text.at(start - 1) == QLatin1Char('\'')))
    --start;
  const QString word = text.mid(start, end - start);
  const QString correction = speller.autoCorrection(word);
  if (word.isEmpty() || correction.isEmpty())
    return;
  // Only the word is selected and replaced, so the blank or stop just typed stays after the
  // correction.
  QTextCursor c(document);
  c.setPosition(block.position() + start);
  c.setPosition(block.position() + end, QTextCursor::KeepAnchor);
  c.insertText(correction);
}

// The spell dialog: the word, the suggestions and a field for the change.
Answer spellDialogForm(const Prompt &p, QWidget *parent) {
  QDialog dialog(parent);
  dialog.setObjectName(kSpellDialogKind);
  dialog.setWindowTitle(p.caption);
  auto *layout = new QVBoxLayout(&dialog);
  const bool repeated = p.fields.value(QStringLiteral("Repeated")).toBool();
  auto *label = new QLabel(repeated ? QStringLiteral("Repeated word: %1").arg(p.text)
                                    : QStringLiteral("Not in dictionary: %1").arg(p.text));
  layout->addWidget(label);
  // The field starts with the first suggestion, or empty for a repeated word, where Change with an
  // empty field removes the repetition.
  auto *change = new QLineEdit(p.value);
  change->setObjectName(QStringLiteral("eChangeTo"));
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Change to:"), change);
  layout->addLayout(form);
  auto *list = new QListWidget;
  list->setObjectName(QStringLiteral("lbSuggestions"));
  list->addItems(p.fields.value(QStringLiteral("Suggestions")).toStringList());
  QObject::connect(list, &QListWidget::currentTextChanged, change, &QLineEdit::setText);
  layout->addWidget(list);
  auto *buttons = new QHBoxLayout;
  // Each action button accepts the dialog and leaves its name here; Cancel leaves it empty. The
  // lambdas may hold references to these locals because exec returns before the function does.
  QString action;
  for (const auto &[name, caption] :
       {std::pair{"Change", "&Change"}, std::pair{"ChangeAll", "Change A&ll"}, std::pair{"Ignore", "&Ignore"},
        std::pair{"IgnoreAll", "I&gnore All"}, std::pair{"Add", "&Add"}}) {
    auto *b = new QPushButton(QString::fromLatin1(caption));
    b->setObjectName(QStringLiteral("bt") + QString::fromLatin1(name));
    // A repeated word is questioned for its doubling, not its spelling, so there is nothing to add
    // to the word list.
    if (repeated && QLatin1String(name) == QLatin1String("Add"))
      b->setEnabled(false);
    // The name is copied through an init capture because a plain capture of a structured binding
    // is not allowed before C++20.
    QObject::connect(b, &QPushButton::clicked, &dialog, [&action, &dialog, name = name] {
      action = QString::fromLatin1(name);
      dialog.accept();
    });
    buttons->addWidget(b);
  }
  auto *cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("btCancel"));
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  Answer a;
  a.button = dialog.exec() == QDialog::Accepted ? Ok : Cancel;
  a.fields = {{QStringLiteral("Action"), action}, {QStringLiteral("Text"), change->text()}};
  return a;
}

// The thesaurus: the senses of the word, each with its words; the one chosen replaces it.
Answer thesaurusForm(const Prompt &p, QWidget *parent) {
  QDialog dialog(parent);
  dialog.setObjectName(kThesaurusKind);
  dialog.setWindowTitle(p.caption);
  auto *layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Looked up: %1").arg(p.text)));
  auto *meanings = new QListWidget;
  meanings->setObjectName(QStringLiteral("lbMeanings"));
  auto *synonyms = new QListWidget;
  synonyms->setObjectName(QStringLiteral("lbSynonyms"));
  // Each sense is a map with Definition and Synonyms, as thesaurusAt builds it. The definitions
  // are added in the same order, so a row of the left list is also an index into senses.
  const QVariantList senses = p.fields.value(QStringLiteral("Meanings")).toList();
  for (const QVariant &v : senses)
    meanings->addItem(v.toMap().value(QStringLiteral("Definition")).toString());
  auto *replace = new QLineEdit(p.text);
  replace->setObjectName(QStringLiteral("eReplaceWith"));
  // The handler keeps its own copy of the senses. The range check covers row -1, which the list
  // reports when nothing is current.
  QObject::connect(meanings, &QListWidget::currentRowChanged, synonyms, [synonyms, senses](int row) {
    synonyms->clear();
    if (row >= 0 && row < senses.size())
      synonyms->addItems(senses.at(row).toMap().value(QStringLiteral("Synonyms")).toStringList());
  });
  QObject::connect(synonyms, &QListWidget::currentTextChanged, replace, [replace](const QString &t) {
    // mythes marks some words "(generic term)" and the like: the word alone replaces.
    const int bracket = int(t.indexOf(QLatin1String(" (")));
    replace->setText(bracket > 0 ? t.left(bracket) : t);
  });
  auto *lists = new QHBoxLayout;
  lists->addWidget(meanings);
  lists->addWidget(synonyms);
  layout->addLayout(lists);
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Replace with:"), replace);
  layout->addLayout(form);
  auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Replace"));
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(box);
  // Done after the handlers are connected, so choosing the first meaning also fills its synonyms
  // before the dialog opens.
  if (meanings->count() > 0)
    meanings->setCurrentRow(0);
  Answer a;
  a.button = dialog.exec() == QDialog::Accepted ? Ok : Cancel;
  a.value = replace->text();
  return a;
}

}  // namespace SpellCheck_

void TSpellLink::attachDocument(QObject *editor, QTextDocument *document) {
  // Attaching twice would put two highlighters and two auto-corrections on one document, so a
  // known editor is passed over.
  if (!editor || !document || IsAttached(editor))
    return;
  // The editor is recorded before the dictionary is checked: with spelling off it still counts as
  // attached, but gets no highlighter and no auto-correction.
  m_editors.append(editor);
  T__dmSpellCheck *module = qobject_cast<T__dmSpellCheck *>(parent());
  if (!module || !module->Speller().isLoaded())
    return;
  auto *highlighter = new spelling::SpellHighlighter(document, module->SharedSpeller());
  highlighter->setObjectName(QString::fromLatin1(SpellCheck_::kHighlighterName));
  std::shared_ptr<spelling::Speller> speller = module->SharedSpeller();
  // The highlighter is the connection's context, so deleting it in Detach also ends the
  // auto-correction. The lambda shares ownership of the speller, which therefore lives as long as
  // the connection.
  connect(document, &QTextDocument::contentsChange, highlighter, [document, speller](int position, int, int added) {
    // Run after the edit that changed the text has finished with its cursor.
    QMetaObject::invokeMethod(
        document,
        [document, speller, position, added] { SpellCheck_::autoCorrect(document, *speller, position, added); },
        Qt::QueuedConnection);
  });
}

void TSpellLink::Attach(QTextEdit *editor) { attachDocument(editor, editor ? editor->document() : nullptr); }

void TSpellLink::Attach(QPlainTextEdit *editor) { attachDocument(editor, editor ? editor->document() : nullptr); }

// Deleting the highlighter is harmless when none was made. Entries whose editors have been
// destroyed are cleared out on the same pass.
void TSpellLink::Detach(QObject *editor) {
  if (QTextDocument *doc = SpellCheck_::documentOf(editor))
    delete doc->findChild<spelling::SpellHighlighter *>(QString::fromLatin1(SpellCheck_::kHighlighterName));
  m_editors.removeIf([editor](const QPointer<QObject> &e) { return e.isNull() || e.data() == editor; });
}

bool TSpellLink::IsAttached(const QObject *editor) const {
  for (const QPointer<QObject> &e : m_editors)
    if (e && e.data() == editor)
      return true;
  return false;
}

// Destroyed editors stay in the list as null pointers until the next Detach, so the list's size
// would count too many.
int TSpellLink::AttachedCount() const {
  int n = 0;
  for (const QPointer<QObject> &e : m_editors)
    n += e ? 1 : 0;
  return n;
}

// Needed when the speller's words change but the text does not, as after Ignore All or Add; the
// other attached editors would otherwise keep their old marks.
void TSpellLink::Recheck() {
  for (const QPointer<QObject> &e : m_editors)
    if (QTextDocument *doc = SpellCheck_::documentOf(e.data()))
      if (auto *h = doc->findChild<spelling::SpellHighlighter *>(QString::fromLatin1(SpellCheck_::kHighlighterName)))
        h->rehighlight();
}

// No dictionary is loaded here; the speller and the thesaurus are each made on first use.
T__dmSpellCheck::T__dmSpellCheck(QObject *parent, const QString &language, const QString &userDir)
    : QObject(parent), m_link(new TSpellLink(this)), m_language(language), m_userDir(userDir) {}

// The speller is kept even when loading fails, so the warning comes once and later calls do not
// try again. Callers must test isLoaded. An empty user directory means the user's settings
// directory.
std::shared_ptr<spelling::Speller> T__dmSpellCheck::SharedSpeller() {
  if (!m_speller) {
    const QDir dir(m_userDir.isEmpty() ? kivoIni().GetUserSettingsDir() : m_userDir);
    m_speller = std::make_shared<spelling::Speller>(spelling::Speller::dictionaryFor(m_language),
                                                    dir.filePath(QStringLiteral("UserWords.adu")),
                                                    dir.filePath(QStringLiteral("AutoCorrect.acl")));
    if (!m_speller->isLoaded())
      qWarning("Spelling is off: %s", qPrintable(m_speller->error()));
  }
  return m_speller;
}

// Follows the same rule as the speller: made once, kept when not loaded, and tested by the caller.
spelling::Thesaurus &T__dmSpellCheck::Thesaurus() {
  if (!m_thesaurus) {
    m_thesaurus = std::make_unique<spelling::Thesaurus>(spelling::Thesaurus::thesaurusFor(m_language));
    if (!m_thesaurus->isLoaded())
      qWarning("The thesaurus is off: no %s thesaurus found", qPrintable(m_language));
  }
  return *m_thesaurus;
}

T__dmSpellCheck::~T__dmSpellCheck() = default;

bool T__dmSpellCheck::SpellCheck(QTextEdit *text) { return text && SpellCheckDocument(text->document()); }

bool T__dmSpellCheck::SpellCheck(QPlainTextEdit *text) { return text && SpellCheckDocument(text->document()); }

// Walks the document block by block and asks about one word at a time. False means there was
// nothing to check with or the user cancelled; changes made before a cancel stay in the text.
bool T__dmSpellCheck::SpellCheckDocument(QTextDocument *document) {
  if (!document || !Speller().isLoaded())
    return false;
  // Change All lasts for this run only and matches the exact word, so another capitalisation is
  // asked about separately.
  QHash<QString, QString> changeAll;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    // Each answer may change the block: it is checked again from the word after the change.
    int from = 0;
    while (true) {
      // The text is read again on each pass because the last answer may have changed it. An
      // embedded object's placeholder becomes one blank, which keeps the offsets equal to those in
      // the document.
      QString plain = block.text();
      plain.replace(QChar::ObjectReplacementCharacter, QLatin1Char(' '));
      QList<spelling::Misspelling> found = m_speller->check(plain.mid(from));
      // A word repeated across `from` was already answered.
      if (from > 0 && !found.isEmpty() && found.first().repeated && found.first().start == 0)
        found.removeFirst();
      if (found.isEmpty())
        break;
      spelling::Misspelling m = found.first();
      // The check saw only the text after from, so its offsets need shifting: with from 6, a word
      // found at 4 stands at 10 in the block.
      m.start += from;
      QTextCursor cursor(document);
      cursor.setPosition(block.position() + m.start);
      cursor.setPosition(block.position() + m.start + m.length, QTextCursor::KeepAnchor);
      // Words already answered with Change All are replaced without asking. Going on after the
      // replacement keeps it from being checked itself, which could otherwise loop for ever.
      if (changeAll.contains(m.word) && !m.repeated) {
        cursor.insertText(changeAll.value(m.word));
        from = m.start + int(changeAll.value(m.word).size());
        continue;
      }
      Prompt p;
      p.kind = SpellCheck_::kSpellDialogKind;
      p.caption = QStringLiteral("Spelling");
      p.text = m.word;
      p.buttons = OkCancel;
      const QStringList suggestions = m.repeated ? QStringList() : m_speller->suggestions(m.word);
      p.value = m.repeated ? QString() : suggestions.value(0);
      p.fields = {{QStringLiteral("Suggestions"), suggestions},
                  {QStringLiteral("Repeated"), m.repeated},
                  {QStringLiteral("Sentence"), block.text()}};
      const Answer a = dialogs().ask(p);
      if (a.button != Ok)
        return false;
      const QString action = a.fields.value(QStringLiteral("Action")).toString();
      const QString to = a.fields.value(QStringLiteral("Text")).toString();
      if (action == QLatin1String("Change") || action == QLatin1String("ChangeAll")) {
        // In "the the cat" the second word starts at 4; start walks back to 3 and characters 3 to
        // 7 are replaced. With an empty field this leaves "the cat", and checking goes on from 3.
        if (m.repeated) {
          // Deletes the second word and the blanks before it.
          int start = m.start;
          while (start > 0 && plain.at(start - 1).isSpace())
            --start;
          cursor.setPosition(block.position() + start);
          cursor.setPosition(block.position() + m.start + m.length, QTextCursor::KeepAnchor);
          cursor.insertText(to);
          from = start + int(to.size());
        } else {
          cursor.insertText(to);
          // For "teh cat" changed to "the", from becomes 3. The user's own wording is accepted as
          // it is, even when the dictionary does not know it.
          from = m.start + int(to.size());
          if (action == QLatin1String("ChangeAll"))
            changeAll.insert(m.word, to);
        }
      } else if (action == QLatin1String("IgnoreAll")) {
        if (!m.repeated)
          m_speller->ignore(m.word);
        from = m.start + m.length;
      } else if (action == QLatin1String("Add") && !m.repeated) {
        // When the word cannot be stored, the user is told and the check moves on past it.
        if (!m_speller->addWord(m.word))
          messageDlg(QStringLiteral("The word \"%1\" could not be added to your word list.").arg(m.word),
                     MsgType::Error, Ok);
        from = m.start + m.length;
      } else {
        // Ignore, like an unknown action, passes over this one occurrence. Each branch has to move
        // from forward, or the same word would be found again without end.
        from = m.start + m.length;
      }
    }
  }
  m_link->Recheck();
  return true;
}

bool T__dmSpellCheck::thesaurusAt(QTextDocument *document, int position, const std::function<void(int, int)> &select) {
  // Calling Thesaurus() first also creates m_thesaurus, which the lookup below uses directly.
  if (!Thesaurus().isLoaded()) {
    messageDlg(QStringLiteral("The thesaurus is not installed on this computer."), MsgType::Information, Ok);
    return false;
  }
  const QTextBlock block = document->findBlock(position);
  const int at = position - block.position();
  QString word;
  int start = 0;
  // Both ends of a word count, so a caret just after it still finds it: in "big car", position 3
  // gives "big". Away from any word the function ends without a dialog.
  for (const spelling::WordSpan &w : spelling::words(block.text()))
    if (at >= w.start && at <= w.start + w.length) {
      word = block.text().mid(w.start, w.length);
      start = w.start;
      break;
    }
  if (word.isEmpty())
    return false;
  QVariantList senses;
  // A word without meanings still opens the dialog, with empty lists, and a replacement can be
  // typed by hand.
  for (const spelling::Meaning &m : m_thesaurus->lookup(word))
    senses << QVariantMap{{QStringLiteral("Definition"), m.definition}, {QStringLiteral("Synonyms"), m.synonyms}};
  Prompt p;
  p.kind = SpellCheck_::kThesaurusKind;
  p.caption = QStringLiteral("Thesaurus");
  p.text = word;
  p.buttons = OkCancel;
  p.value = word;
  p.fields = {{QStringLiteral("Meanings"), senses}};
  const Answer a = dialogs().ask(p);
  // Cancel, a blank answer and the unchanged word all leave the document alone and return false.
  if (a.button != Ok || a.value.trimmed().isEmpty() || a.value == word)
    return false;
  QTextCursor c(document);
  c.setPosition(block.position() + start);
  c.setPosition(block.position() + start + int(word.size()), QTextCursor::KeepAnchor);
  c.insertText(a.value.trimmed());
  // The callback hides the difference between the two editor classes. It gets the position in the
  // document and the trimmed length, and both callers use them to put the caret after the new
  // word.
  select(block.position() + start, int(a.value.trimmed().size()));
  return true;
}

bool T__dmSpellCheck::ThesaurusLookup(QTextEdit *text) {
  if (!text)
    return false;
  // The callback runs before thesaurusAt returns, so the captured editor pointer is used only
  // during this call. Setting the position without KeepAnchor also drops any selection.
  return thesaurusAt(text->document(), text->textCursor().position(), [text](int start, int length) {
    QTextCursor c = text->textCursor();
    c.setPosition(start + length);
    text->setTextCursor(c);
  });
}

bool T__dmSpellCheck::ThesaurusLookup(QPlainTextEdit *text) {
  if (!text)
    return false;
  return thesaurusAt(text->document(), text->textCursor().position(), [text](int start, int length) {
    QTextCursor c = text->textCursor();
    c.setPosition(start + length);
    text->setTextCursor(c);
  });
}

// Null until Create__dmSpellCheck has run, and again after the module is freed.
T__dmSpellCheck *dmSpellCheck() { return SpellCheck_::g_spellCheck.data(); }

// The module has no parent object, so it lives until Free__dmSpellCheck deletes it. Repeated calls
// return the same one.
T__dmSpellCheck &Create__dmSpellCheck() {
  if (!SpellCheck_::g_spellCheck)
    SpellCheck_::g_spellCheck = new T__dmSpellCheck();
  return *SpellCheck_::g_spellCheck;
}

void Free__dmSpellCheck() { delete SpellCheck_::g_spellCheck.data(); }

// The kinds here are the ones the prompts carry; registration must precede the first prompt that
// is to use these forms.
void registerSpellCheckForms() {
  registerPromptForm(SpellCheck_::kSpellDialogKind, &SpellCheck_::spellDialogForm);
  registerPromptForm(SpellCheck_::kThesaurusKind, &SpellCheck_::thesaurusForm);
}

}  // namespace kivo

#include "moc_SpellCheck.cpp"
