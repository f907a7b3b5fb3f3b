// "Vendara Text Editor": plain-text templates (e-mail templates, plain-text letters) with the
// "MergeFields" menu that inserts the merge codes.
//
//   ShowTextEditor(file, true, true);   // edit a template with the merge codes offered, modally
//
// Files are Windows-1252 with CR LF line ends, as the Windows copies wrote them.
#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>

class QCloseEvent;
class QMenu;

namespace Ui {
class TfEditForm;
}

namespace kivo {

// One item of the "MergeFields" menu: its sub-menu, caption and the code it inserts.
struct MergeFieldItem {
  const char *group;
  const char *caption;
  const char *code;
  bool separatorAfter = false;
};
// The menu's items, group by group in menu order.
const QList<MergeFieldItem> &MergeFieldItems();

class TfEditForm : public QMainWindow {
  Q_OBJECT
public:
  explicit TfEditForm(QWidget *parent = nullptr);
  ~TfEditForm() override;

  // The current file name; "Untitled.txt" for a new text.
  const QString &FileName() const { return m_fileName; }
  // Loads the file as the current one, unchanged; false (reported) when it cannot be read.
  bool LoadFile(const QString &fileName);
  void ShowMergeFields(bool show);
  // "<" + code + ">" inserted at the cursor, the cursor left where the code starts.
  void InsertCode(const QString &code);

  // The menu commands. Save and Save As answer whether the text was written.
  void FileNew();
  void FileOpen();
  bool FileSave();
  bool FileSaveAs();
  void FilePrint();
  void FilePrintSetup();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  // Over changed text: "Save changes to %s?". False when the user cancelled (or saving failed).
  bool MayDiscard();
  bool WriteFile(const QString &fileName);
  void BuildMergeFields();
  void UpdateEditItems();
  void ShowPopup(const QPoint &at);

  std::unique_ptr<Ui::TfEditForm> ui;
  QMenu *m_mergeFields = nullptr;
  QMenu *m_popup = nullptr;
  QString m_fileName;
  QString m_printerName;
  QString m_printFile;
};

// A new editor window (freed when closed) on `fileName` (none: an empty "Untitled.txt"), with
// the "MergeFields" menu when `mergeMenu`; `modal` waits until it is closed.
TfEditForm *ShowTextEditor(const QString &fileName, bool mergeMenu, bool modal);

}  // namespace kivo
