// The report designer's editing model without widgets: one report definition, the selected
// controls and every change as an undoable command on a QUndoStack, so the band editor, the
// property inspector and tests all edit through the same rules.
//
//   TDesignerModel m;
//   m.load(fileName, &error);
//   m.placeControl(band, control);              // named, snapped to the grid, undoable
//   m.moveControls({{band, 0}}, 40, 0);          // the control's GroupID partners move with it
//   m.setProperty({band, 0}, "Text", "Price");   // refused under BlockEdit, with the reason
//   m.undoStack()->undo();
//   m.save(fileName, &error);                    // atomically, ".qr2" added to a bare name
//
// Locks: `BlockMove` refuses moving (also as part of a group), `BlockResize` resizing,
// `BlockDelete` deleting (and deleting its band), `BlockEdit` changing what the control prints
// (caption, expression, field, format, value map, picture source), `BlockChange` changing any other
// property (font, frame, colours, alignment, printing rules). The locks themselves stay editable,
// so a locked control can always be unlocked. A refused operation changes nothing and pushes no
// command.
#pragma once

#include "report/ReportDefinition.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <QVariant>

namespace kivo {

// A control by its band's index and its index in that band.
struct ControlRef {
  int band = -1;
  int control = -1;
  bool isValid() const { return band >= 0 && control >= 0; }
  bool operator==(const ControlRef &) const = default;
  auto operator<=>(const ControlRef &) const = default;
};

// What an operation did: `ok`, or why it was refused.
struct EditResult {
  bool ok = false;
  QString reason;
  static EditResult done() { return {true, {}}; }
  static EditResult refused(const QString &why) { return {false, why}; }
};

// An expression's check as the user types: the 1-based position of the first fault.
struct ExpressionCheck {
  bool ok = true;
  int position = 0;
  QString message;
};
ExpressionCheck checkReportExpression(const QString &text);

// The properties the inspector shows and the model edits, by name.
enum class DesignPropertyType { Integer, Boolean, Text, Lines, Color, Choice };
struct DesignProperty {
  QString name;
  DesignPropertyType type = DesignPropertyType::Text;
  QStringList choices;  // Choice: the values, in order
};
// The properties of a control of `kind`, in the inspector's order.
QList<DesignProperty> designPropertiesFor(report::ControlKind kind);
// The palette: every control kind with its caption ("Label", "DB Text", ...).
QString controlKindCaption(report::ControlKind kind);
QList<report::ControlKind> paletteKinds();
QString bandKindCaption(report::BandKind kind);
// The properties of a band of `kind`, in the inspector's order.
QList<DesignProperty> designBandPropertiesFor(report::BandKind kind);

// Why `page` cannot be a report's page setup, empty when it can: a custom paper from 100 to 20000
// tenths of a millimetre a side, margins from 0 to 5000 leaving room on the page, 1 to 50 columns
// each at least 1 mm wide after the gaps between them.
QString pageSetupProblem(const report::PageSetup &page);

// What File > New starts from: A4 portrait with the default margins, a page header, a detail band
// and a page footer, and no datasets.
report::ReportDefinition blankReportDefinition();

// The RTF a rich text control keeps for plain `text` typed into it (lines become paragraphs).
QString plainTextToRichText(const QString &text);

// The clipboard's own format for copied controls: our report XML holding one band with them.
inline const QString kDesignerClipboardMime = QStringLiteral("application/x-kivo-report-controls");

// The eight handles of a selected control, clockwise from its top-left corner.
enum class ResizeHandle { TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left };

class TDesignerModel : public QObject {
  Q_OBJECT
public:
  explicit TDesignerModel(QObject *parent = nullptr);
  ~TDesignerModel() override;

  // A new definition to edit: the history and the selection are cleared.
  void setDefinition(const report::ReportDefinition &definition, const QString &fileName = QString());
  const report::ReportDefinition &definition() const { return m_definition; }
  const report::Control &control(ControlRef ref) const;
  bool contains(ControlRef ref) const;
  QString fileName() const { return m_fileName; }

  // Loads `fileName`; false with `error` naming it (the model is left as it was).
  bool load(const QString &fileName, QString *error);
  // Saves atomically to `fileName` (".qr2" added when it has no extension); the history is marked
  // clean and the name kept. False with `error`: nothing else changes.
  bool save(const QString &fileName, QString *error);
  // Whether there are changes since the last load or save.
  bool isModified() const { return !m_undo.isClean(); }

  QUndoStack *undoStack() { return &m_undo; }

  // The grid in tenths of a millimetre; with snapping on, placed and moved controls and resized
  // sizes land on it.
  void setGrid(int step);
  int grid() const { return m_grid; }
  void setSnapToGrid(bool snap) { m_snap = snap; }
  bool snapToGrid() const { return m_snap; }
  int snapped(int value) const;

  // Selection (kept valid across edits: indexes that no longer exist are dropped).
  QList<ControlRef> selection() const { return m_selection; }
  void select(ControlRef ref, bool add = false);
  void clearSelection();
  // `refs` with every control sharing a non-zero GroupID with one of them in the same band.
  QList<ControlRef> withGroupPartners(const QList<ControlRef> &refs) const;

  // Places `control` on `band` at its left and top (snapped); an empty or taken name gets the
  // kind's caption and the next free number ("Label1"). `placed` receives where it went.
  EditResult placeControl(int band, report::Control control, ControlRef *placed = nullptr);
  // Moves by (dx, dy): the first control's new place is snapped and the others keep their distance
  // to it; nothing goes left of or above the band's corner.
  // `snap` false: by exactly (dx, dy), for the keyboard's fine steps.
  EditResult moveControls(const QList<ControlRef> &refs, int dx, int dy, bool snap = true);
  EditResult resizeControl(ControlRef ref, int width, int height, bool snap = true);
  // Grows (or shrinks) every control of `refs` by (dw, dh) as one command; refused when one of
  // them is locked against resizing.
  EditResult resizeControlsBy(const QList<ControlRef> &refs, int dw, int dh, bool snap = true);
  // Drags `handle` of a control by (dx, dy): the edges it holds move (onto the grid when snapping),
  // the opposite ones stay, and no side gets shorter than a grid step. Refused under BlockResize.
  // A handle that moves the left or top edge also moves the control's place: BlockMove of it or
  // of a GroupID partner refuses that, and the partners move along by the same distance.
  EditResult dragHandle(ControlRef ref, ResizeHandle handle, int dx, int dy);
  // Why `name`'s property of the control cannot be changed (its lock), or done.
  EditResult canChange(ControlRef ref, const QString &name) const;
  // Why the controls cannot be deleted (a BlockDelete lock), or done.
  EditResult canDelete(const QList<ControlRef> &refs) const;
  EditResult deleteControls(const QList<ControlRef> &refs);
  // Sets one property by name (see designPropertiesFor); geometry goes through the move and
  // resize rules.
  EditResult setProperty(ControlRef ref, const QString &name, const QVariant &value);
  QVariant property(ControlRef ref, const QString &name) const;

  // The page setup as one command; refused with pageSetupProblem's reason. A named paper takes
  // its own size.
  EditResult setPageSetup(report::PageSetup page);

  // The controls of `refs` (with their GroupID partners) as a clipboard fragment; empty when
  // there are none.
  QByteArray copyControls(const QList<ControlRef> &refs) const;
  // Copies and deletes as one command; refused (no fragment) when one is locked against deleting.
  EditResult cutControls(const QList<ControlRef> &refs, QByteArray *fragment);
  // Pastes a fragment onto `band` as one command: each control one grid step right of and below
  // where it was copied from, a taken name made unique ("Price" -> "Price1", "Label1" ->
  // "Label2"), its groups new ones of this band, the datasets it reads added to the report. The
  // fragment is read as strictly as a report file; anything else is refused saying so.
  EditResult pasteControls(int band, const QByteArray &fragment, QList<ControlRef> *pasted = nullptr);
  // Copies of the controls on their own bands, pasted as above.
  EditResult duplicateControls(const QList<ControlRef> &refs, QList<ControlRef> *copies = nullptr);

  // Adds a band of `kind` named after it ("Detail1"), 200 high, at `index` (-1: at the end).
  EditResult addBand(report::BandKind kind, int index = -1, int *added = nullptr);
  // Deletes a band with its controls; refused while one of them is locked against deleting.
  EditResult deleteBand(int band);
  // Band properties (see designBandPropertiesFor): "Name", "Height", "Expression" (group header),
  // "Dataset", "LoopCount", "ForceNewPage", "KeepTogether", "Stretch".
  EditResult setBandProperty(int band, const QString &name, const QVariant &value);
  QVariant bandProperty(int band, const QString &name) const;

signals:
  // The definition changed (an edit, undo, redo or a load).
  void definitionChanged();
  void selectionChanged();

private:
  // Pushes a command from the current definition to `after`, titled `text`.
  EditResult commit(const QString &text, report::ReportDefinition after);
  void replaceDefinition(const report::ReportDefinition &definition);
  QString uniqueControlName(const QString &base) const;
  // Pastes `controls` (names, groups, offsets made fit) onto `band` of `after`.
  QList<ControlRef> pasteInto(report::ReportDefinition &after, int band, QList<report::Control> controls,
                              const QStringList &datasets) const;
  QString uniqueBandName(const QString &base) const;
  bool nameTaken(const QString &name) const;

  report::ReportDefinition m_definition;
  QString m_fileName;
  QUndoStack m_undo;
  QList<ControlRef> m_selection;
  int m_grid = 50;
  bool m_snap = true;
};

}  // namespace kivo
