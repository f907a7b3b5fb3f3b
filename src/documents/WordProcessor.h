// The letter writer "Letter Writer": a rich-text editor for letters and templates on the page of
// the document (paper width, margins) under a ruler of margins, indents and tab stops, with zoom,
// paragraph marks ("Codes"), find and replace, hyperlinks, symbols, the paragraph, tab, bullet,
// page layout and header/footer dialogs, live spelling and the thesaurus. Files are read and
// written as RTF through src/richtext, so what the editor does not show (styles, fonts, colours,
// pictures' data paths) is kept.
//
//   TfWordProcessor w;
//   w.OpenFile(path);        // false with the reason shown when the file cannot be read
//   w.exec();                // asks "Save Changes" on close when changed
#pragma once

#include "richtext/RichDocument.h"

#include <QDialog>
#include <QString>
#include <QTextEdit>

#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QPrinter;
class QToolBar;
class QVBoxLayout;

namespace kivo {

class TWPRuler;
class TWPVertRuler;

// The editor on the page: lays its text out at the zoom's scale, fonts and pictures included.
class TWPEditor : public QTextEdit {
  Q_OBJECT
public:
  enum class AutoZoom { Off, PageWidth, WholePage };
  explicit TWPEditor(QWidget *parent = nullptr);
  ~TWPEditor() override;

  // The document edited (its body is shown); not owned.
  void setRichDocument(RichDocument *doc);
  RichDocument *richDocument() const { return m_doc; }
  // Shows an empty document of its own, before the document shown is replaced or freed.
  void releaseDocument();
  // The page changed (paper or margins): laid out again.
  void pageChanged();
  // Sets the page's margins (twips) as one step of the undo.
  void setPageMargins(int left, int right, int top, int bottom);

  int zoom() const { return m_zoom; }  // percent
  void setZoom(int percent);           // switches automatic zoom off
  AutoZoom autoZoom() const { return m_auto; }
  void setAutoZoom(AutoZoom mode);

  // Paragraph marks, blanks, hard spaces and tabs shown.
  bool codesShown() const;
  void setCodesShown(bool shown);

  // The desk around the page changed size: automatic zoom follows it.
  void deskResized();

  // Screen pixels per point of the page at the zoom; the paper's left margin and the text width
  // in pixels.
  double pagePixelsPerPoint() const;
  int marginLeftPixels() const;
  int textWidthPixels() const;
  // While shown, the document holds its paragraphs' indents in the editor's screen pixels at the
  // zoom (Qt lays them out unscaled) and their spacing and tab stops in Qt's own units; files,
  // copies and print hold points. A paragraph's indent as the editor lays it out, in screen pixels,
  // and back; a tab stop's distance from the start of its line likewise.
  static double indentToPixels(double value) { return value; }
  static double pixelsToIndent(double pixels) { return pixels; }
  double tabToPixels(double position) const;
  double pixelsToTab(double pixels) const;
  // A paragraph's indent, its spacing or a tab stop of the document shown in points, and back.
  double indentToPoints(double value) const;
  double pointsToIndent(double points) const;
  double spacingToPoints(double value) const;
  double pointsToSpacing(double points) const;
  double tabToPoints(double position) const;
  double pointsToTab(double points) const;

protected:
  // The text, then the paragraphs' borders over it; the borders reach into the page's margins
  // around the text, which the editor itself paints.
  void paintEvent(QPaintEvent *event) override;
  bool event(QEvent *event) override;

signals:
  // The zoom or the page changed: the rulers follow.
  void layoutChanged();

private:
  class ZoomDevice;
  class MarginsUndo;
  void applyZoom();
  RichDocument *m_doc = nullptr;
  std::unique_ptr<ZoomDevice> m_device;
  QTextDocument *m_placeholder;
  int m_zoom = 100;
  AutoZoom m_auto = AutoZoom::PageWidth;
  bool m_applying = false;
};

// The grey desk the page lies on.
class TWPDesk : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  TWPEditor *editor = nullptr;

protected:
  void resizeEvent(QResizeEvent *event) override {
    QWidget::resizeEvent(event);
    if (editor)
      editor->deskResized();
  }
};

class TfWordProcessor : public QDialog {
  Q_OBJECT
public:
  explicit TfWordProcessor(QWidget *parent = nullptr);
  ~TfWordProcessor() override;

  TWPEditor *WP() const { return m_wp; }
  TWPRuler *Ruler() const { return m_ruler; }
  TWPVertRuler *VertRuler() const { return m_vertRuler; }
  RichDocument &Document() { return m_doc; }
  QString FileName() const { return m_fileName; }

  // Loads a rich-text file into the editor (emptied first); the reason is shown when it cannot.
  bool OpenFile(const QString &fileName);
  // Saves as rich text to the file; the reason is shown when it cannot.
  bool SaveFile(const QString &fileName);
  // Empties the editor for a new document on the blank letter's page.
  void NewDocument();

  virtual void UpdateCaption();
  // The close rules: unchanged closes; changed asks "Save Changes" (Yes, No, Cancel).
  virtual bool CanClose();

  // Commands of the menus, also for tests.
  bool SaveAs();
  bool Save();
  bool Print();
  // File, Print Setup: the printer (or file) Print and Print All then start from.
  bool PrintSetup();
  void InsertHyperLink();
  void InsertSymbol();
  void FindText();
  void ReplaceText();
  void ParagraphDialog();
  void TabsDialog();
  void BulletsDialog();
  void PageLayoutDialog();
  void HeaderFooterDialog();
  void BordersDialog();
  void SpellCheck();
  void Thesaurus();
  // Ticks the zoom item matching the editor's state (as the Zoom menu does when it opens).
  void UpdateZoomTicks();
  QAction *ZoomItem(const QString &caption) const;

  // Prints the document as it stands into a job opened by the caller.
  bool PrintInto(class RichPrintJob &job);

  // Escape and Cancel follow the close rules too.
  void reject() override;

protected:
  void closeEvent(QCloseEvent *event) override;
  // In merge mode the fields show their values ("Merged!" in the base form).
  virtual void MailMerge();
  // Asks for the printer of a print, starting from the one Print Setup chose; false when cancelled.
  bool AskLetterPrinter(QPrinter &printer);

  QMenuBar *m_menuBar;
  QToolBar *m_toolBar;
  QVBoxLayout *m_layout;
  QMenu *m_fileMenu;
  QMenu *m_editMenu;
  QMenu *m_insertMenu;
  QMenu *m_viewMenu;
  QMenu *m_formatMenu;
  QMenu *m_zoomMenu;
  QAction *m_codes;
  QString m_fileName;
  // The printer chosen by Print Setup (or the last print), as the next print's first choice.
  QString m_printerName;
  QString m_printFile;
  RichDocument m_doc;
  TWPEditor *m_wp;
  TWPRuler *m_ruler;
  TWPVertRuler *m_vertRuler;

private:
  void buildMenus();
  QAction *addAction(QMenu *menu, const QString &name, const QString &caption, const std::function<void()> &run,
                     const QKeySequence &key = {});
  void setCharFormat(const std::function<void(QTextCharFormat &)> &change);
  QActionGroup *m_zoomGroup;
};

// The "Hyper Link" dialog (prompt "TfInputHyperLink", answered with the fields "Text" and
// "HyperLink"). True on OK.
bool ShowInputHyperLink(QString &text, QString &address);

void registerWordProcessorForms();

}  // namespace kivo
