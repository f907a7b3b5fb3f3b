// The clause editor.
#include "documents/WPClauseEditor.h"

#include "documents/ClauseSelector.h"

#include "common/Dialogs.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace kivo {

// The clause buttons and menu entry join what the TfWordProcessor base has already built in
// m_insertMenu and m_layout, so both must exist before this body runs.
TfWPClauseEditor::TfWPClauseEditor(const QString &clauseDir, QWidget *parent)
    : TfWordProcessor(parent), m_clauseDir(clauseDir) {
  setObjectName(QStringLiteral("TfWPClauseEditor"));
  setWindowTitle(QStringLiteral("Clause Editor"));
  QAction *insert = m_insertMenu->addAction(QStringLiteral("Insert &Clause..."));
  insert->setObjectName(QStringLiteral("miInsertClause"));
  connect(insert, &QAction::triggered, this, &TfWPClauseEditor::InsertClause);
  auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // ActionRole makes the box emit neither accepted nor rejected for this button, so the dialog
  // stays open and several clauses can be inserted in one session.
  QPushButton *insertButton = box->addButton(QStringLiteral("Insert Clause"), QDialogButtonBox::ActionRole);
  insertButton->setObjectName(QStringLiteral("bbInsertClause"));
  connect(insertButton, &QPushButton::clicked, this, &TfWPClauseEditor::InsertClause);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  box->setContentsMargins(8, 6, 8, 6);
  m_layout->addWidget(box);
}

bool TfWPClauseEditor::SetClauses(const QString &rtf) {
  // The text is read into a local document first, so a failed read leaves the clauses on show
  // untouched.
  RichDocument doc = BlankLetter();
  if (!rtf.trimmed().isEmpty()) {
    const RtfReadResult read = ReadRtf(rtf.toUtf8(), doc);
    if (!read) {
      messageDlg(QStringLiteral("The clauses could not be read: %1").arg(read.error), MsgType::Error, Ok);
      return false;
    }
  }
  // The editor works on m_doc through a pointer, so it lets go of the old content before the move
  // replaces it.
  m_wp->releaseDocument();
  m_doc = std::move(doc);
  m_wp->setRichDocument(&m_doc);
  m_doc.body()->setModified(false);
  return true;
}

QString TfWPClauseEditor::Clauses() const { return QString::fromLatin1(WriteRtf(m_doc)); }

void TfWPClauseEditor::InsertClause() {
  const QString text = ShowClauses(m_clauseDir);
  if (text.isEmpty())
    return;
  // insertText starts a new paragraph at each line feed, so "a\r\nb" is first cut to "a\nb" and
  // gives two paragraphs. Text selected at the cursor is replaced.
  QString lines = text;
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  m_wp->textCursor().insertText(lines);
}

bool ShowEditClauses(QString &rtf, const QString &clauseDir) {
  const QString folder = clauseDir.isEmpty()
                             ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("clauses"))
                             : clauseDir;
  TfWPClauseEditor editor(folder);
  // A failed read ends here with the message already shown, and both rtf and the clipboard keep
  // what they held.
  if (!editor.SetClauses(rtf))
    return false;
  const bool ok = editor.exec() == QDialog::Accepted;
  if (QClipboard *clipboard = QGuiApplication::clipboard())
    clipboard->setText(editor.Document().body()->toPlainText());
  if (ok)
    rtf = editor.Clauses();
  return ok;
}

}  // namespace kivo

#include "moc_WPClauseEditor.cpp"
