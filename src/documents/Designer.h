// The report designer: the bands of a report on a graphics view with rulers and a grid, a palette
// of the control kinds, a property inspector over the selected control, a field picker over the
// report data's datasets, an expression editor that checks as you type, undo and redo, open and
// save in the report folder, and a preview over live data. Every edit goes through the editing
// model (DesignerModel.h), which holds the locks and the history.
#pragma once

#include "documents/DesignerModel.h"
#include "report/ReportEngine.h"

#include <QDialog>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QGraphicsScene;
class QGraphicsTextItem;
class QGraphicsView;
class QKeyEvent;
class QUrl;

namespace Ui {
class TReportDesigner;
}

namespace kivo {

class TQRStandardPreview;

namespace Designer_ {
class BandView;
class Ruler;
class TextEditor;
}  // namespace Designer_

class TReportDesigner : public QDialog {
  Q_OBJECT
public:
  // `reportData`: the datasets the field picker offers and the preview runs over.
  explicit TReportDesigner(const report::ReportDataContext &reportData, QWidget *parent = nullptr);
  ~TReportDesigner() override;

  // Opens an existing report; a file that cannot be read is named in a message and the open one
  // stays. A name that does not exist starts a new report that will be saved under it.
  bool OpenFile(const QString &fileName);
  // Starts a new report with one detail band (the designer opened on a name that does not exist).
  void NewReport(const QString &fileName = QString());

  TDesignerModel &Model() { return m_model; }
  QGraphicsView *View() const;
  // The band clicked last (added, or holding the selection): Delete Band and Add Band work on it,
  // and with no control selected the inspector shows its properties.
  int CurrentBand() const { return m_currentBand; }
  void SetCurrentBand(int band);
  // Where a point of a band (in tenths of a millimetre from its top-left corner) lies in the scene.
  QPointF BandToScene(int band, int left, int top) const;
  // The preview last opened, while it is open.
  TQRStandardPreview *Preview() const { return m_preview; }
  // The page that Help opens: "ReportDesigner.html" in the help folder.
  static QString HelpPageFileName();

  // How Help hands its page to the desktop: true when the desktop took it. By default
  // QDesktopServices::openUrl.
  using UrlOpener = std::function<bool(const QUrl &)>;
  void SetHelpOpener(UrlOpener opener);

  // Toolbar and File menu actions, also callable directly.
  // New (Ctrl+N): asks to save changes first (Cancel keeps the open report), then starts an
  // untitled blank report (blankReportDefinition) with an empty history; Save then asks for a name.
  bool NewClick();
  bool OpenClick();
  bool SaveClick();
  bool SaveAsClick();
  void PreviewClick();
  void HelpClick();
  void DeleteClick();
  void AddBandClick();
  void DeleteBandClick();
  void BindFieldClick();
  void ApplyExpressionClick();
  // Page Setup: the page setup dialog, its values as one undoable change.
  void PageSetupClick();
  // The clipboard holds copied controls as report XML under their own type and as text; Paste
  // puts them on the current band, Cut is refused for a control locked against deleting.
  void CopyClick();
  void CutClick();
  void PasteClick();
  void DuplicateClick();
  // Opens the in-place text editor on a label, memo or rich text (as a double-click does); Enter
  // or leaving it keeps the text as one undoable change, Esc drops it. False when the control has
  // no text to edit; a control locked against editing opens nothing and says so.
  bool EditInPlace(ControlRef ref);
  // The in-place editor while it is open.
  QGraphicsTextItem *InPlaceEditor() const;
  // Closing asks to save changes first; Cancel keeps the window open.
  void reject() override;

private:
  void rebuildScene();
  void refreshInspector();
  void refreshExpressionEditor();
  void fillFields();
  void showStatus(const QString &text);
  void inspectorItemChanged(int row, int column);
  void sceneSelectionChanged();
  void expressionEdited(const QString &text);
  // Asks to save changes; false when the user cancels (or the save failed).
  bool maybeSave();
  bool saveTo(const QString &fileName);
  int bandAt(double sceneY) const;
  double bandTop(int band) const;
  void placeAt(int band, QPointF scenePos);
  void movedOnView(int dxTenths, int dyTenths);
  std::optional<ControlRef> singleSelection() const;
  void addHandles();
  bool keyOnView(QKeyEvent *event);
  void finishInPlaceEdit(bool keep, bool later);
  void applyInPlaceText(bool keep, const QString &typed, ControlRef ref);
  void applyPendingText();
  // Closes the in-place editor without keeping its text.
  void dropInPlaceEditor();
  void setEditActionsEnabled(bool enabled);

  std::unique_ptr<Ui::TReportDesigner> ui;
  TDesignerModel m_model;
  report::ReportDataContext m_data;
  QGraphicsScene *m_scene = nullptr;
  Designer_::BandView *m_view = nullptr;
  Designer_::Ruler *m_topRuler = nullptr;
  Designer_::Ruler *m_leftRuler = nullptr;
  QPointer<TQRStandardPreview> m_preview;
  int m_currentBand = -1;
  // The inspector shows this band's properties (-1: the selected control's).
  int m_inspectedBand = -1;
  bool m_syncing = false;
  QPointer<Designer_::TextEditor> m_editor;
  ControlRef m_editorRef;
  // The text of an editor that lost the focus, until it is applied.
  struct PendingText {
    QString typed;
    ControlRef ref;
    bool keep = true;
  };
  std::optional<PendingText> m_pendingText;
  QList<QAction *> m_editActions;
  UrlOpener m_openHelp;
};

// Installs the designer as the report service's: EditReportFile then opens it.
void installReportDesigner();

}  // namespace kivo
