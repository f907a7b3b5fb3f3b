// "Select Letter to Merge / Print": one tab per letter type the caller offers, the templates of
// the chosen type's folder, and keeping them: new, edit, copy in and out, rename, delete.
//
//   QString file;
//   if (GetLetterFileName({LetterType(LetterKind::Contacts)}, file)) WordPr()->DoLetter(file);
#pragma once

#include "common/LetterTypes.h"
#include "ui/KivostdForm.h"

#include <QList>
#include <QString>

#include <memory>

class QTabBar;

namespace Ui {
class TSelectKivoLetter;
}

namespace kivo {

class TSelectKivoLetter : public TStdForm {
  Q_OBJECT
public:
  explicit TSelectKivoLetter(QWidget *parent = nullptr);
  ~TSelectKivoLetter() override;

  // Replaces the tabs by these types, in order, and lists the templates of the selected one.
  void SetLetterTypes(const QList<TLetterType> &types);
  // The folder of the selected tab's type ("/" at the end); empty (after "No Letter Directory")
  // without letter types.
  QString CurrentFolder() const;
  // Lists the templates of the current folder that the filter lets through, in name order.
  void ListLetters();
  // The full name of the selected template; empty when none is selected.
  QString SelectedFile() const;
  bool SelectFile(const QString &fileName);

  // The commands of the buttons.
  void NewLetter();
  void EditLetter();
  void CopyIn();
  void CopyOut();
  void DeleteLetter();
  void RenameLetter();
  void OpenExplorer();

private:
  void UpdateActions();

  std::unique_ptr<Ui::TSelectKivoLetter> ui;
  QTabBar *m_tabs = nullptr;
  QList<TLetterType> m_types;
};

// A name a user typed for a template is a plain file name: not empty, no folder separators, no
// "..", no control characters.
bool IsPlainLetterName(const QString &name);

}  // namespace kivo
