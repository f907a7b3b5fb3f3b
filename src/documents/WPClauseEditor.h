// The clause editor "Clause Editor": the letter writer on a contract's clauses (rich text), with
// "Insert Clause" to put a clause file's text at the cursor.
//
//   QString rtf = form.FormattedTextOf("Clauses");
//   if (ShowEditClauses(rtf, clauseDir)) form.SetFormattedTextOf("Clauses", rtf);
#pragma once

#include "documents/WordProcessor.h"

namespace kivo {

class TfWPClauseEditor : public TfWordProcessor {
  Q_OBJECT
public:
  TfWPClauseEditor(const QString &clauseDir, QWidget *parent = nullptr);
  // Gives the editor the clauses' rich text (empty: an empty page); false with the reason shown
  // when it cannot be read.
  bool SetClauses(const QString &rtf);
  QString Clauses() const;
  void InsertClause();
  bool CanClose() override { return true; }
  void UpdateCaption() override {}

private:
  QString m_clauseDir;
};

// Edits the clauses; true on OK with `rtf` replaced by the edited text. Whatever the answer, the
// clauses are also put on the clipboard as plain text. An empty `clauseDir` is the program
// folder's "clauses".
bool ShowEditClauses(QString &rtf, const QString &clauseDir);

}  // namespace kivo
