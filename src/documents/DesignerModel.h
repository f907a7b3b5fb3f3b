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
  EditResult moveControls(const QList<ControlRef> &refs, int dx, int dy);
  EditResult resizeControl(ControlRef ref, int width, int height);
  EditResult deleteControls(const QList<ControlRef> &refs);
  // Sets one property by name (see designPropertiesFor); geometry goes through the move and
  // resize rules.
  EditResult setProperty(ControlRef ref, const QString &name, const QVariant &value);
  QVariant property(ControlRef ref, const QString &name) const;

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
