/*
 * Carries out the report designer's edits on one ReportDefinition, kept with its selection and
 * undo history. An edit checks its input and the control locks, changes a copy of the definition
 * and hands it to commit, which pushes an undo command; the command's redo calls
 * replaceDefinition, which swaps the copy in and emits definitionChanged. A refused edit returns
 * its translated reason in an EditResult and leaves the definition as it was. A ControlRef is a
 * pair of positions, band and control, so edits that shift positions clear the selection before
 * they commit. The free functions supply the captions, property lists and checks those edits rely
 * on.
 */
#include "documents/DesignerModel.h"

#include "report/ReportEngine.h"
#include "report/ReportExpression.h"
#include "report/ReportXml.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QUndoCommand>

#include <algorithm>
#include <functional>
#include <utility>

namespace kivo {

using report::Alignment;
using report::BandKind;
using report::ChartKind;
using report::Control;
using report::ControlKind;
using report::ReportDefinition;
using report::ShapeKind;
using report::SysDataKind;

namespace DesignerModel_ {

// Gives the free functions here the same translation context as the class, so a text such as
// "Label" is looked up in one place whether a method or a plain function asks for it.
QString tr(const char *text) { return QCoreApplication::translate("kivo::TDesignerModel", text); }

// Each edit keeps the whole definition before and after it: a report holds at most a few hundred
// controls, and a snapshot cannot drift from the state it restores the way a hand-written inverse
// can.
class SnapshotCommand final : public QUndoCommand {
public:
  // Takes both snapshots by value and moves them in, so the command owns them. It sets no merge
  // id, which makes each pushed edit an undo step of its own. The apply function captures the
  // model, so the command must not outlive it; the model's own stack m_undo owns the command.
  SnapshotCommand(const QString &text, ReportDefinition before, ReportDefinition after,
                  std::function<void(const ReportDefinition &)> apply)
      : QUndoCommand(text), m_before(std::move(before)), m_after(std::move(after)), m_apply(std::move(apply)) {}
  void undo() override { m_apply(m_before); }
  // QUndoStack::push calls redo at once, so this also performs the edit the first time, not just
  // after an undo.
  void redo() override { m_apply(m_after); }

private:
  ReportDefinition m_before;
  ReportDefinition m_after;
  std::function<void(const ReportDefinition &)> m_apply;
};

// The position of a string in these four lists is cast to and from its enum: "Center" at index 1
// is stored as Alignment(1). The order must therefore match the enum's declaration, and a new enum
// value needs its string at the same place. The strings are property values and stay untranslated.
const QStringList kAlignments{QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")};
const QStringList kShapes{QStringLiteral("Rectangle"), QStringLiteral("Circle"), QStringLiteral("HorizontalLine"),
                          QStringLiteral("VerticalLine"), QStringLiteral("RoundedRectangle")};
const QStringList kCharts{QStringLiteral("Bar"), QStringLiteral("Line"), QStringLiteral("Area"), QStringLiteral("Pie")};
const QStringList kSysData{QStringLiteral("Date"),        QStringLiteral("Time"),      QStringLiteral("DateTime"),
                           QStringLiteral("PageNumber"),  QStringLiteral("PageCount"), QStringLiteral("ReportTitle"),
                           QStringLiteral("DetailCount"), QStringLiteral("DetailNo")};

// Which lock guards a property.
enum class Guard { Move, Resize, Edit, Change, None };

// Sorts a property name, in either case, under the lock that protects it. A name in none of the
// four lists falls to Guard::Change, so a new property is covered by blockChange until it is
// listed elsewhere.
Guard guardOf(const QString &name) {
  static const QStringList move{QStringLiteral("Left"), QStringLiteral("Top")};
  static const QStringList resize{QStringLiteral("Width"), QStringLiteral("Height")};
  static const QStringList edit{QStringLiteral("Text"),    QStringLiteral("Title"),       QStringLiteral("Dataset"),
                                QStringLiteral("Field"),   QStringLiteral("Mask"),        QStringLiteral("MapList"),
                                QStringLiteral("SysData"), QStringLiteral("ValueFields"), QStringLiteral("Name")};
  // The lock flags and the group number are guarded by nothing. If blockChange covered them, a
  // locked control could not be unlocked again through setProperty.
  static const QStringList none{QStringLiteral("GroupID"),   QStringLiteral("BlockDelete"),
                                QStringLiteral("BlockMove"), QStringLiteral("BlockResize"),
                                QStringLiteral("BlockEdit"), QStringLiteral("BlockChange")};
  if (move.contains(name, Qt::CaseInsensitive))
    return Guard::Move;
  if (resize.contains(name, Qt::CaseInsensitive))
    return Guard::Resize;
  if (edit.contains(name, Qt::CaseInsensitive))
    return Guard::Edit;
  if (none.contains(name, Qt::CaseInsensitive))
    return Guard::None;
  return Guard::Change;
}

// A control without a name is called by its kind in messages, so the quotes in a refusal are not
// left empty.
QString controlLabel(const Control &c) { return c.name.isEmpty() ? controlKindCaption(c.kind) : c.name; }

// Turns a guard into a ready answer: a refusal naming the control when the matching lock is set,
// otherwise done. Callers return the refusal unchanged, before they touch a copy or the history.
EditResult lockRefusal(const Control &c, Guard guard) {
  switch (guard) {
  case Guard::Move:
    if (c.locks.blockMove)
      return EditResult::refused(tr("\"%1\" is locked against moving.").arg(controlLabel(c)));
    break;
  case Guard::Resize:
    if (c.locks.blockResize)
      return EditResult::refused(tr("\"%1\" is locked against resizing.").arg(controlLabel(c)));
    break;
  case Guard::Edit:
    if (c.locks.blockEdit)
      return EditResult::refused(tr("\"%1\" is locked against editing.").arg(controlLabel(c)));
    break;
  case Guard::Change:
    if (c.locks.blockChange)
      return EditResult::refused(tr("\"%1\" is locked against changes.").arg(controlLabel(c)));
    break;
  case Guard::None: break;
  }
  return EditResult::done();
}

bool isExpressionKind(ControlKind kind) { return kind == ControlKind::Expression; }

// Accepts either a string list or one text with line feeds. Empty text becomes an empty list,
// because split alone would return one empty line and so store an entry where there should be
// none.
QStringList toLines(const QVariant &value) {
  if (value.typeId() == QMetaType::QStringList)
    return value.toStringList();
  const QString text = value.toString();
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

}  // namespace DesignerModel_

// Only parses the text and drops the result; nothing is evaluated. The fields are written on
// failure alone, so a success is reported by the defaults of ExpressionCheck. The position and
// reason come from the parser's exception, which does not leave this function.
ExpressionCheck checkReportExpression(const QString &text) {
  ExpressionCheck check;
  try {
    (void)report::Expression::parse(text);
  } catch (const report::ExpressionError &e) {
    check.ok = false;
    check.position = e.position();
    check.message = e.reason();
  }
  return check;
}

// The caption is also the base for generated control names, with its spaces removed: "DB Text"
// leads to "DBText1". The switch has no default, so a compiler that warns about unhandled enum
// values points out a kind added without a caption.
QString controlKindCaption(ControlKind kind) {
  using DesignerModel_::tr;
  switch (kind) {
  case ControlKind::Label: return tr("Label");
  case ControlKind::Expression: return tr("Expression");
  case ControlKind::DBText: return tr("DB Text");
  case ControlKind::SysData: return tr("System Data");
  case ControlKind::Memo: return tr("Memo");
  case ControlKind::RichText: return tr("Rich Text");
  case ControlKind::DBRichText: return tr("DB Rich Text");
  case ControlKind::Shape: return tr("Shape");
  case ControlKind::Image: return tr("Image");
  case ControlKind::DBImage: return tr("DB Image");
  case ControlKind::Chart: return tr("Chart");
  }
  return {};
}

// A hand-kept list: a new ControlKind is not offered here until it is added, even if it already
// has a caption and properties.
QList<ControlKind> paletteKinds() {
  return {ControlKind::Label, ControlKind::Expression, ControlKind::DBText,     ControlKind::SysData,
          ControlKind::Memo,  ControlKind::RichText,   ControlKind::DBRichText, ControlKind::Shape,
          ControlKind::Image, ControlKind::DBImage,    ControlKind::Chart};
}

QString bandKindCaption(BandKind kind) {
  using DesignerModel_::tr;
  switch (kind) {
  case BandKind::Title: return tr("Title");
  case BandKind::PageHeader: return tr("Page Header");
  case BandKind::PageFooter: return tr("Page Footer");
  case BandKind::ColumnHeader: return tr("Column Header");
  case BandKind::Detail: return tr("Detail");
  case BandKind::GroupHeader: return tr("Group Header");
  case BandKind::GroupFooter: return tr("Group Footer");
  case BandKind::Child: return tr("Child");
  case BandKind::SubDetail: return tr("Sub Detail");
  case BandKind::Loop: return tr("Loop");
  case BandKind::Strings: return tr("Strings");
  case BandKind::Summary: return tr("Summary");
  }
  return {};
}

// Builds the properties a kind has, with the type that tells setProperty how to convert a value.
// setProperty refuses a name that is not in this list. A new property thus needs an entry here and
// a branch in both property and setProperty; without the latter the copy stays unchanged and
// commit reports success with nothing stored.
QList<DesignProperty> designPropertiesFor(ControlKind kind) {
  using T = DesignPropertyType;
  using namespace DesignerModel_;
  QList<DesignProperty> p{{QStringLiteral("Name"), T::Text, {}},
                          {QStringLiteral("Left"), T::Integer, {}},
                          {QStringLiteral("Top"), T::Integer, {}},
                          {QStringLiteral("Width"), T::Integer, {}},
                          {QStringLiteral("Height"), T::Integer, {}}};
  // These kinds share the font, alignment and wrapping properties. The two rich text kinds are
  // left out, so they get no font properties of their own here.
  const bool textual = kind == ControlKind::Label || kind == ControlKind::Expression || kind == ControlKind::DBText ||
                       kind == ControlKind::SysData || kind == ControlKind::Memo;
  switch (kind) {
  case ControlKind::Label:
  case ControlKind::Expression:
  case ControlKind::Memo:
  case ControlKind::RichText:
    // A memo's text is edited as separate lines, while the other three kinds take one string. Both
    // end up in the same text field, with line feeds between a memo's lines.
    p.append({QStringLiteral("Text"), kind == ControlKind::Memo ? T::Lines : T::Text, {}});
    break;
  default: break;
  }
  if (kind == ControlKind::DBText || kind == ControlKind::DBRichText || kind == ControlKind::DBImage ||
      kind == ControlKind::Chart) {
    p.append({QStringLiteral("Dataset"), T::Text, {}});
    p.append({QStringLiteral("Field"), T::Text, {}});
  }
  if (kind == ControlKind::Expression || kind == ControlKind::DBText || kind == ControlKind::SysData)
    p.append({QStringLiteral("Mask"), T::Text, {}});
  if (kind == ControlKind::Label || kind == ControlKind::Expression)
    p.append({QStringLiteral("Degree"), T::Integer, {}});
  if (kind == ControlKind::DBText) {
    p.append({QStringLiteral("MapList"), T::Lines, {}});
    p.append({QStringLiteral("SuppressRepeatedValues"), T::Boolean, {}});
    p.append({QStringLiteral("ReprintOnNewPage"), T::Boolean, {}});
    p.append({QStringLiteral("BlankIfZero"), T::Boolean, {}});
  }
  if (kind == ControlKind::SysData)
    p.append({QStringLiteral("SysData"), T::Choice, kSysData});
  if (textual) {
    p.append({QStringLiteral("FontName"), T::Text, {}});
    p.append({QStringLiteral("FontSize"), T::Integer, {}});
    p.append({QStringLiteral("Bold"), T::Boolean, {}});
    p.append({QStringLiteral("Italic"), T::Boolean, {}});
    p.append({QStringLiteral("Underline"), T::Boolean, {}});
    p.append({QStringLiteral("FontColor"), T::Color, {}});
    p.append({QStringLiteral("Alignment"), T::Choice, kAlignments});
    p.append({QStringLiteral("WordWrap"), T::Boolean, {}});
    p.append({QStringLiteral("AutoSize"), T::Boolean, {}});
  }
  if (kind == ControlKind::Shape) {
    p.append({QStringLiteral("Shape"), T::Choice, kShapes});
    p.append({QStringLiteral("PenWidth"), T::Integer, {}});
    p.append({QStringLiteral("PenColor"), T::Color, {}});
    p.append({QStringLiteral("BrushColor"), T::Color, {}});
  }
  if (kind == ControlKind::Image || kind == ControlKind::DBImage) {
    p.append({QStringLiteral("Stretch"), T::Boolean, {}});
    p.append({QStringLiteral("Center"), T::Boolean, {}});
  }
  if (kind == ControlKind::Chart) {
    // A chart has no Text property; its Title is kept in the control's text field, which property
    // and setProperty both use for "title".
    p.append({QStringLiteral("Title"), T::Text, {}});
    p.append({QStringLiteral("Chart"), T::Choice, kCharts});
    p.append({QStringLiteral("ValueFields"), T::Lines, {}});
  }
  p.append({QStringLiteral("Transparent"), T::Boolean, {}});
  p.append({QStringLiteral("Color"), T::Color, {}});
  p.append({QStringLiteral("FixBottomPosition"), T::Boolean, {}});
  p.append({QStringLiteral("StretchHeightWithBand"), T::Boolean, {}});
  p.append({QStringLiteral("GroupID"), T::Integer, {}});
  p.append({QStringLiteral("BlockDelete"), T::Boolean, {}});
  p.append({QStringLiteral("BlockMove"), T::Boolean, {}});
  p.append({QStringLiteral("BlockResize"), T::Boolean, {}});
  p.append({QStringLiteral("BlockEdit"), T::Boolean, {}});
  p.append({QStringLiteral("BlockChange"), T::Boolean, {}});
  return p;
}

// Lists what can be shown for a band of this kind. setBandProperty does not consult this list but
// matches names itself, so a new band property needs a branch there and in bandProperty as well as
// an entry here.
QList<DesignProperty> designBandPropertiesFor(BandKind kind) {
  using T = DesignPropertyType;
  QList<DesignProperty> p{{QStringLiteral("Name"), T::Text, {}}, {QStringLiteral("Height"), T::Integer, {}}};
  if (kind == BandKind::Detail || kind == BandKind::SubDetail)
    p.append({QStringLiteral("Dataset"), T::Text, {}});
  if (kind == BandKind::GroupHeader) {
    p.append({QStringLiteral("Expression"), T::Text, {}});
    p.append({QStringLiteral("OrderRows"), T::Boolean, {}});
  }
  if (kind == BandKind::Loop)
    p.append({QStringLiteral("LoopCount"), T::Integer, {}});
  p.append({QStringLiteral("ForceNewPage"), T::Boolean, {}});
  p.append({QStringLiteral("KeepTogether"), T::Boolean, {}});
  p.append({QStringLiteral("Stretch"), T::Boolean, {}});
  return p;
}

// Heights are in tenths of a millimetre, so the header and footer are 15 mm high and the detail
// band 20 mm. The names follow the pattern of uniqueBandName, which makes a second detail band
// "Detail2" when captions are untranslated.
ReportDefinition blankReportDefinition() {
  ReportDefinition definition;
  // A4 portrait with the default margins, and nothing to read until a field is bound.
  definition.page = report::PageSetup();
  const auto band = [](BandKind kind, const QString &name, int height) {
    report::Band b;
    b.kind = kind;
    b.name = name;
    b.height = height;
    return b;
  };
  definition.bands = {band(BandKind::PageHeader, QStringLiteral("PageHeader1"), 150),
                      band(BandKind::Detail, QStringLiteral("Detail1"), 200),
                      band(BandKind::PageFooter, QStringLiteral("PageFooter1"), 150)};
  return definition;
}

TDesignerModel::TDesignerModel(QObject *parent) : QObject(parent) {}
TDesignerModel::~TDesignerModel() = default;

// Starts over with another report. The history goes too, since its snapshots belong to the former
// report and an undo would bring that one back; clearing also puts the stack in its clean state.
// Both signals wait until the definition, file name and selection agree, so a slot never sees a
// mix of two reports.
void TDesignerModel::setDefinition(const ReportDefinition &definition, const QString &fileName) {
  m_undo.clear();
  m_fileName = fileName;
  m_selection.clear();
  m_definition = definition;
  emit definitionChanged();
  emit selectionChanged();
}

// Expects a ref that contains accepts, as the indexes are not checked here. The reference points
// into m_definition and must not be used after a commit, which replaces that definition.
const Control &TDesignerModel::control(ControlRef ref) const {
  return m_definition.bands.at(ref.band).controls.at(ref.control);
}

bool TDesignerModel::contains(ControlRef ref) const {
  return ref.band >= 0 && ref.band < m_definition.bands.size() && ref.control >= 0 &&
         ref.control < m_definition.bands.at(ref.band).controls.size();
}

// The current report, its history and its selection are replaced only after the file was read
// successfully. On failure the reader's message goes to error, if the caller gave one.
bool TDesignerModel::load(const QString &fileName, QString *error) {
  const report::ReportReadResult read = report::loadReportDefinition(fileName);
  if (!read.ok) {
    if (error)
      *error = read.error;
    return false;
  }
  setDefinition(read.definition, fileName);
  return true;
}

// A name without a suffix gets the default one: "Invoice" is written as "Invoice.qr2", while
// "Invoice.xml" is kept. The file name and the clean mark change only after the write succeeded,
// so a failed save leaves the report marked as changed and under its former name.
bool TDesignerModel::save(const QString &fileName, QString *error) {
  QString target = fileName;
  if (QFileInfo(target).suffix().isEmpty())
    target += QStringLiteral(".qr2");
  if (!report::saveReportDefinition(m_definition, target, error))
    return false;
  m_fileName = target;
  m_undo.setClean();
  return true;
}

// A step of 0 or less becomes 1. That turns off rounding in snapped and keeps the other uses of
// m_grid positive: the smallest size in dragHandle and the offset of pasted controls.
void TDesignerModel::setGrid(int step) { m_grid = std::max(1, step); }

// Rounds to the nearest grid line. With a grid of 10, 14 has 10 below it and a rest of 4, less
// than (10 + 1) / 2 = 5, so it gives 10; 15 gives 20. With snapping off the value comes back
// unchanged.
int TDesignerModel::snapped(int value) const {
  if (!m_snap || m_grid <= 1)
    return value;
  // Halves go up, for negative values too, so a control dragged back and forth lands where it was.
  const int base = value >= 0 ? value : value - m_grid + 1;
  // Integer division cuts towards zero, so a negative value was first shifted down by m_grid - 1
  // to find the line below it. With a grid of 10, -15 becomes -24, its line is -20 and the rest is
  // 5, giving -10; -16 gives -20.
  const int below = (base / m_grid) * m_grid;
  return value - below >= (m_grid + 1) / 2 ? below + m_grid : below;
}

// Without add the ref replaces the selection, so a ref that does not exist simply clears it. With
// add, an unknown or already selected ref changes nothing. The signal is sent in both cases.
void TDesignerModel::select(ControlRef ref, bool add) {
  if (!add)
    m_selection.clear();
  if (contains(ref) && !m_selection.contains(ref))
    m_selection.append(ref);
  emit selectionChanged();
}

void TDesignerModel::clearSelection() {
  m_selection.clear();
  emit selectionChanged();
}

// Extends the refs by the controls that share their group. Unknown refs are dropped and duplicates
// appear once. The order matters: the first valid ref stays first, and moveControls aligns that
// one to the grid. For band 1 with controls 0, 2 and 3 in a group, asking for control 2 gives 2,
// 0, 3.
QList<ControlRef> TDesignerModel::withGroupPartners(const QList<ControlRef> &refs) const {
  QList<ControlRef> all;
  for (const ControlRef &ref : refs) {
    if (!contains(ref))
      continue;
    if (!all.contains(ref))
      all.append(ref);
    // Group 0 means no group. A group number counts only within its band, so equal numbers on two
    // bands do not tie their controls together.
    const int group = control(ref).locks.groupId;
    if (group == 0)
      continue;
    const auto &controls = m_definition.bands.at(ref.band).controls;
    for (int i = 0; i < controls.size(); ++i) {
      const ControlRef partner{ref.band, i};
      if (controls.at(i).locks.groupId == group && !all.contains(partner))
        all.append(partner);
    }
  }
  return all;
}

// Control names are unique over the whole report, not just within a band, and differences in case
// do not count. Band names are a separate set, checked by uniqueBandName.
bool TDesignerModel::nameTaken(const QString &name) const {
  for (const auto &band : m_definition.bands) {
    for (const auto &c : band.controls) {
      if (c.name.compare(name, Qt::CaseInsensitive) == 0)
        return true;
    }
  }
  return false;
}

// Tries 1, 2, 3 and so on and returns the first free name, so gaps are filled: with "Label1" and
// "Label3" in use the result is "Label2". The loop ends because a report has finitely many names.
QString TDesignerModel::uniqueControlName(const QString &base) const {
  QString stem = base;
  stem.remove(QLatin1Char(' '));
  for (int n = 1;; ++n) {
    const QString name = stem + QString::number(n);
    if (!nameTaken(name))
      return name;
  }
}

QString TDesignerModel::uniqueBandName(const QString &base) const {
  QString stem = base;
  stem.remove(QLatin1Char(' '));
  for (int n = 1;; ++n) {
    const QString name = stem + QString::number(n);
    const bool taken = std::any_of(m_definition.bands.begin(), m_definition.bands.end(), [&](const report::Band &b) {
      return b.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (!taken)
      return name;
  }
}

// The one place where a command, done, undone or redone, changes the definition. Refs that no
// longer exist leave the selection first, so slots of definitionChanged can look up what is
// selected. selectionChanged follows only if something was dropped; callers that set the selection
// themselves must emit it.
void TDesignerModel::replaceDefinition(const ReportDefinition &definition) {
  m_definition = definition;
  const int before = int(m_selection.size());
  m_selection.erase(
      std::remove_if(m_selection.begin(), m_selection.end(), [this](const ControlRef &ref) { return !contains(ref); }),
      m_selection.end());
  emit definitionChanged();
  if (m_selection.size() != before)
    emit selectionChanged();
}

// The common end of the edits. A copy equal to the current definition counts as success but leaves
// no history entry, so setting a property to the value it already has does not add an empty undo
// step or mark the report as changed.
EditResult TDesignerModel::commit(const QString &text, ReportDefinition after) {
  if (after == m_definition)
    return EditResult::done();
  // push runs redo before it returns, so the new definition is in place and definitionChanged has
  // been emitted by the next line. The stack owns the command.
  m_undo.push(new DesignerModel_::SnapshotCommand(text, m_definition, std::move(after),
                                                  [this](const ReportDefinition &d) { replaceDefinition(d); }));
  return EditResult::done();
}

// Appends the control to the end of the band, so existing refs keep their positions. A missing or
// taken name is replaced by a generated one, the position is snapped and kept at 0 or more, and a
// missing size is filled in.
EditResult TDesignerModel::placeControl(int band, Control control, ControlRef *placed) {
  using DesignerModel_::tr;
  if (band < 0 || band >= m_definition.bands.size())
    return EditResult::refused(tr("There is no band to place the control on."));
  if (control.name.trimmed().isEmpty() || nameTaken(control.name))
    control.name = uniqueControlName(controlKindCaption(control.kind));
  control.left = std::max(0, snapped(control.left));
  control.top = std::max(0, snapped(control.top));
  // A width or height of 0 or less means the caller gave none. The default is 30 by 5 mm, or one
  // grid step where the step is larger.
  if (control.width <= 0)
    control.width = std::max(m_grid, 300);
  if (control.height <= 0)
    control.height = std::max(m_grid, 50);
  ReportDefinition after = m_definition;
  after.bands[band].controls.append(control);
  // The index is taken from the copy before it is moved into commit. It is valid in the model as
  // soon as commit returns.
  const ControlRef ref{band, int(after.bands[band].controls.size()) - 1};
  const EditResult result = commit(tr("Place %1").arg(control.name), std::move(after));
  if (placed)
    *placed = ref;
  return result;
}

// Moves the refs and their group partners by one common distance. Either everything moves or
// nothing does: a single control locked against moving refuses the whole move.
EditResult TDesignerModel::moveControls(const QList<ControlRef> &refs, int dx, int dy, bool snap) {
  using DesignerModel_::tr;
  const QList<ControlRef> moving = withGroupPartners(refs);
  if (moving.isEmpty())
    return EditResult::refused(tr("Nothing is selected to move."));
  for (const ControlRef &ref : moving) {
    const EditResult locked = DesignerModel_::lockRefusal(control(ref), DesignerModel_::Guard::Move);
    if (!locked.ok)
      return locked;
  }
  // The first control lands on the grid; the rest keep their distance to it.
  const Control &first = control(moving.first());
  // The distance is changed so that the first control ends on a grid line. With a grid of 10, a
  // control at 23 moved by 4 would reach 27, which snaps to 30, so the group moves by 7.
  int ex = snap ? snapped(first.left + dx) - first.left : dx;
  int ey = snap ? snapped(first.top + dy) - first.top : dy;
  // Shortens a move to the left or up until the control nearest the edge stops at 0. With controls
  // at 30 and 50, a move of -40 becomes -30, giving 0 and 20, so the spacing survives. There is no
  // limit to the right or downwards.
  for (const ControlRef &ref : moving) {
    ex = std::max(ex, -control(ref).left);
    ey = std::max(ey, -control(ref).top);
  }
  ReportDefinition after = m_definition;
  for (const ControlRef &ref : moving) {
    Control &c = after.bands[ref.band].controls[ref.control];
    c.left += ex;
    c.top += ey;
  }
  // first still refers to the old definition. The undo text is built from it before commit runs,
  // and it must not be read afterwards.
  return commit(moving.size() == 1 ? tr("Move %1").arg(first.name) : tr("Move %1 controls").arg(moving.size()),
                std::move(after));
}

// Sets an absolute size for this one control; group partners keep theirs. Snapping may round a
// small size down to 0, so at least 1 is kept.
EditResult TDesignerModel::resizeControl(ControlRef ref, int width, int height, bool snap) {
  using DesignerModel_::tr;
  if (!contains(ref))
    return EditResult::refused(tr("There is no such control."));
  const EditResult locked = DesignerModel_::lockRefusal(control(ref), DesignerModel_::Guard::Resize);
  if (!locked.ok)
    return locked;
  const int w = std::max(snap ? snapped(width) : width, 1);
  const int h = std::max(snap ? snapped(height) : height, 1);
  ReportDefinition after = m_definition;
  Control &c = after.bands[ref.band].controls[ref.control];
  c.width = w;
  c.height = h;
  return commit(tr("Resize %1").arg(c.name), std::move(after));
}

// Changes the size of the given controls by the same amounts, without adding group partners. Sizes
// are snapped one by one, so controls of different width may grow by slightly different amounts. A
// locked control refuses the edit as a whole, because the half-changed copy is thrown away.
EditResult TDesignerModel::resizeControlsBy(const QList<ControlRef> &refs, int dw, int dh, bool snap) {
  using DesignerModel_::tr;
  QList<ControlRef> sized;
  for (const ControlRef &ref : refs) {
    if (contains(ref) && !sized.contains(ref))
      sized.append(ref);
  }
  if (sized.isEmpty())
    return EditResult::refused(tr("Nothing is selected to resize."));
  ReportDefinition after = m_definition;
  for (const ControlRef &ref : sized) {
    const EditResult locked = DesignerModel_::lockRefusal(control(ref), DesignerModel_::Guard::Resize);
    if (!locked.ok)
      return locked;
    Control &c = after.bands[ref.band].controls[ref.control];
    c.width = std::max(snap ? snapped(c.width + dw) : c.width + dw, 1);
    c.height = std::max(snap ? snapped(c.height + dh) : c.height + dh, 1);
  }
  return commit(
      sized.size() == 1 ? tr("Resize %1").arg(control(sized.first()).name) : tr("Resize %1 controls").arg(sized.size()),
      std::move(after));
}

// Works on the four edges rather than on position and size: a handle moves one or two edges and
// the opposite ones stay put. Dragging the left or top edge also shifts the control's origin, so
// that case follows the rules for moving as well.
EditResult TDesignerModel::dragHandle(ControlRef ref, ResizeHandle handle, int dx, int dy) {
  using namespace DesignerModel_;
  if (!contains(ref))
    return EditResult::refused(tr("There is no such control."));
  const Control &c = control(ref);
  const EditResult locked = lockRefusal(c, Guard::Resize);
  if (!locked.ok)
    return locked;
  const bool west =
      handle == ResizeHandle::TopLeft || handle == ResizeHandle::Left || handle == ResizeHandle::BottomLeft;
  const bool east =
      handle == ResizeHandle::TopRight || handle == ResizeHandle::Right || handle == ResizeHandle::BottomRight;
  const bool north = handle == ResizeHandle::TopLeft || handle == ResizeHandle::Top || handle == ResizeHandle::TopRight;
  const bool south =
      handle == ResizeHandle::BottomLeft || handle == ResizeHandle::Bottom || handle == ResizeHandle::BottomRight;
  // The smallest size a drag may leave: one grid step with snapping on, otherwise 1. With a grid
  // of 10 and edges at 20 and 120, dragging the left edge by 150 stops at 110.
  const int least = m_snap ? m_grid : 1;
  int left = c.left;
  int top = c.top;
  int right = c.left + c.width;
  int bottom = c.top + c.height;
  // The moved edges land on the grid; none crosses the opposite one nor leaves the band's corner.
  if (west)
    left = std::clamp(snapped(left + dx), 0, std::max(0, right - least));
  if (east)
    right = std::max(snapped(right + dx), left + least);
  // The inner max keeps the upper bound from going below 0, as std::clamp needs a lower bound that
  // does not exceed the upper. With the bottom at 5 and a least size of 10, the bound is 0 instead
  // of -5.
  if (north)
    top = std::clamp(snapped(top + dy), 0, std::max(0, bottom - least));
  if (south)
    bottom = std::max(snapped(bottom + dy), top + least);
  // The origin differs only after a drag of the left or top edge. Group partners then shift by the
  // same amount, so their distance to the dragged control's corner is kept, and none of them may
  // be locked against moving, nor may the control itself.
  const int ex = left - c.left;
  const int ey = top - c.top;
  QList<ControlRef> moving{ref};
  if (ex != 0 || ey != 0) {
    moving = withGroupPartners({ref});
    for (const ControlRef &r : moving) {
      const EditResult fixed = lockRefusal(control(r), Guard::Move);
      if (!fixed.ok)
        return fixed;
      // The dragged control needs no such test, as its edges were already held at 0 or more. A
      // partner further left or higher could still go negative, and here that refuses the drag
      // instead of shortening it as moveControls does.
      if (r != ref && (control(r).left + ex < 0 || control(r).top + ey < 0))
        return EditResult::refused(tr("\"%1\" would leave its band.").arg(control(r).name));
    }
  }
  ReportDefinition after = m_definition;
  for (const ControlRef &r : moving) {
    Control &m = after.bands[r.band].controls[r.control];
    m.left += ex;
    m.top += ey;
  }
  // Only the dragged control changes size. Its width comes from the two edges, so with the left
  // edge moved from 20 to 40 and the right one at 120 it shrinks from 100 to 80.
  Control &sized = after.bands[ref.band].controls[ref.control];
  sized.width = right - left;
  sized.height = bottom - top;
  return commit(tr("Resize %1").arg(c.name), std::move(after));
}

// Tells beforehand whether a lock on this control forbids the change. It looks at neither the
// value nor the group partners, so setProperty can still refuse afterwards.
EditResult TDesignerModel::canChange(ControlRef ref, const QString &name) const {
  using namespace DesignerModel_;
  if (!contains(ref))
    return EditResult::refused(tr("There is no such control."));
  return lockRefusal(control(ref), guardOf(name));
}

// Makes the same lock check as deleteControls but changes nothing, so cutControls can ask before
// it copies. Refs that do not exist are passed over; if none exists, the answer is a refusal.
EditResult TDesignerModel::canDelete(const QList<ControlRef> &refs) const {
  using DesignerModel_::tr;
  bool any = false;
  for (const ControlRef &ref : refs) {
    if (!contains(ref))
      continue;
    any = true;
    if (control(ref).locks.blockDelete)
      return EditResult::refused(tr("\"%1\" is locked against deleting.").arg(control(ref).name));
  }
  return any ? EditResult::done() : EditResult::refused(tr("Nothing is selected to delete."));
}

EditResult TDesignerModel::deleteControls(const QList<ControlRef> &refs) {
  using DesignerModel_::tr;
  // Works on its own list without duplicates: removing the same position twice would take out the
  // neighbour that moved into it. Group partners are not added; a caller that wants them passes
  // them in.
  QList<ControlRef> doomed;
  for (const ControlRef &ref : refs) {
    if (contains(ref) && !doomed.contains(ref))
      doomed.append(ref);
  }
  if (doomed.isEmpty())
    return EditResult::refused(tr("Nothing is selected to delete."));
  for (const ControlRef &ref : doomed) {
    if (control(ref).locks.blockDelete)
      return EditResult::refused(tr("\"%1\" is locked against deleting.").arg(control(ref).name));
  }
  // From the back, so the indexes still to delete stay right.
  std::sort(doomed.begin(), doomed.end(), [](const ControlRef &a, const ControlRef &b) { return b < a; });
  ReportDefinition after = m_definition;
  for (const ControlRef &ref : doomed)
    after.bands[ref.band].controls.removeAt(ref.control);
  // Remaining refs would point at the wrong controls: once control 0 is gone, position 1 holds
  // what was control 2. The selection is emptied before commit, so slots of definitionChanged do
  // not find such refs.
  m_selection.clear();
  emit selectionChanged();
  return commit(doomed.size() == 1 ? tr("Delete %1").arg(control(doomed.first()).name)
                                   : tr("Delete %1 controls").arg(doomed.size()),
                std::move(after));
}

// Reads a property by name, in either case, without checking that the control's kind lists it. An
// unknown name or ref gives an invalid QVariant. The forms match what setProperty accepts, so a
// value read here can be passed back: choices come as their strings and a memo's text as a list of
// lines.
QVariant TDesignerModel::property(ControlRef ref, const QString &name) const {
  if (!contains(ref))
    return {};
  const Control &c = control(ref);
  using namespace DesignerModel_;
  const QString n = name.toLower();
  if (n == u"name")
    return c.name;
  if (n == u"left")
    return c.left;
  if (n == u"top")
    return c.top;
  if (n == u"width")
    return c.width;
  if (n == u"height")
    return c.height;
  if (n == u"text")
    return c.kind == ControlKind::Memo ? QVariant(c.text.split(QLatin1Char('\n'))) : QVariant(c.text);
  if (n == u"title")
    return c.text;
  if (n == u"dataset")
    return c.dataset;
  if (n == u"field")
    return c.field;
  if (n == u"mask")
    return c.mask;
  if (n == u"degree")
    return c.degree;
  if (n == u"maplist")
    return c.mapList;
  if (n == u"suppressrepeatedvalues")
    return c.suppressRepeatedValues;
  if (n == u"reprintonnewpage")
    return c.reprintOnNewPage;
  if (n == u"blankifzero")
    return c.blankIfZero;
  if (n == u"sysdata")
    return kSysData.value(int(c.sysData));
  if (n == u"fontname")
    return c.font.family;
  if (n == u"fontsize")
    return c.font.size;
  if (n == u"bold")
    return c.font.bold;
  if (n == u"italic")
    return c.font.italic;
  if (n == u"underline")
    return c.font.underline;
  if (n == u"fontcolor")
    return c.font.color;
  if (n == u"alignment")
    return kAlignments.value(int(c.alignment));
  if (n == u"wordwrap")
    return c.wordWrap;
  if (n == u"autosize")
    return c.autoSize;
  if (n == u"shape")
    return kShapes.value(int(c.shape));
  if (n == u"penwidth")
    return c.penWidth;
  if (n == u"pencolor")
    return c.penColor;
  if (n == u"brushcolor")
    return c.brushColor;
  if (n == u"stretch")
    return c.stretch;
  if (n == u"center")
    return c.center;
  if (n == u"chart")
    return kCharts.value(int(c.chart));
  if (n == u"valuefields")
    return c.valueFields;
  if (n == u"transparent")
    return c.transparent;
  if (n == u"color")
    return c.background;
  if (n == u"fixbottomposition")
    return c.fixBottomPosition;
  if (n == u"stretchheightwithband")
    return c.stretchHeightWithBand;
  if (n == u"groupid")
    return c.locks.groupId;
  if (n == u"blockdelete")
    return c.locks.blockDelete;
  if (n == u"blockmove")
    return c.locks.blockMove;
  if (n == u"blockresize")
    return c.locks.blockResize;
  if (n == u"blockedit")
    return c.locks.blockEdit;
  if (n == u"blockchange")
    return c.locks.blockChange;
  return {};
}

// Finds the property in the list for the control's kind, checks the lock, converts the value by
// the declared type and then stores it in a copy. A refusal at one of these steps leaves the model
// unchanged, since only the final commit replaces the definition.
EditResult TDesignerModel::setProperty(ControlRef ref, const QString &name, const QVariant &value) {
  using namespace DesignerModel_;
  if (!contains(ref))
    return EditResult::refused(tr("There is no such control."));
  const Control &current = control(ref);
  const QList<DesignProperty> known = designPropertiesFor(current.kind);
  const auto it = std::find_if(known.begin(), known.end(),
                               [&](const DesignProperty &p) { return p.name.compare(name, Qt::CaseInsensitive) == 0; });
  if (it == known.end())
    return EditResult::refused(tr("A %1 has no property \"%2\".").arg(controlKindCaption(current.kind), name));
  const DesignProperty &prop = *it;
  // Geometry follows the move and resize rules (snapping, group partners, locks).
  const QString n = prop.name.toLower();
  // These four return before the lock check below because moveControls and resizeControl check the
  // locks themselves. A position is turned into a distance: Left set to 50 on a control at 20 is a
  // move by 30, which takes the group partners along.
  if (n == u"left" || n == u"top" || n == u"width" || n == u"height") {
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok)
      return EditResult::refused(tr("%1 must be a whole number.").arg(prop.name));
    if (n == u"left")
      return moveControls({ref}, v - current.left, 0);
    if (n == u"top")
      return moveControls({ref}, 0, v - current.top);
    return n == u"width" ? resizeControl(ref, v, current.height) : resizeControl(ref, current.width, v);
  }
  const EditResult locked = lockRefusal(current, guardOf(prop.name));
  if (!locked.ok)
    return locked;

  ReportDefinition after = m_definition;
  Control &c = after.bands[ref.band].controls[ref.control];
  // number, choice, color and flag are filled according to the property's declared type, so the
  // branches below can use them without further checks. If a branch uses one that does not fit the
  // type in designPropertiesFor, it stores the starting value, such as 0 for number.
  int number = 0;
  if (prop.type == DesignPropertyType::Integer) {
    bool ok = false;
    number = value.toInt(&ok);
    if (!ok)
      return EditResult::refused(tr("%1 must be a whole number.").arg(prop.name));
  }
  int choice = -1;
  if (prop.type == DesignPropertyType::Choice) {
    const QString text = value.toString();
    // The index found is the enum value to store: "right" matches "Right" at index 2 and becomes
    // Alignment(2).
    for (int i = 0; i < prop.choices.size(); ++i) {
      if (prop.choices.at(i).compare(text, Qt::CaseInsensitive) == 0)
        choice = i;
    }
    if (choice < 0)
      return EditResult::refused(tr("%1 must be one of: %2.").arg(prop.name, prop.choices.join(QStringLiteral(", "))));
  }
  QColor color;
  if (prop.type == DesignPropertyType::Color) {
    // Takes a QColor as it is and reads other values as text, in the forms QColor knows, such as
    // "#ff0000" or "red".
    color = value.typeId() == QMetaType::QColor ? value.value<QColor>() : QColor(value.toString());
    if (!color.isValid())
      return EditResult::refused(tr("%1 must be a colour such as #ff0000.").arg(prop.name));
  }
  // Follows QVariant: the texts "false" and "0" give false, and other non-empty text gives true.
  // No value is refused as a flag.
  const bool flag = value.toBool();

  if (n == u"name") {
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
      return EditResult::refused(tr("A control needs a name."));
    // The control's own name is left out of the check, as nameTaken would find the control itself.
    // This allows a change of case alone, from "label1" to "Label1".
    if (text.compare(current.name, Qt::CaseInsensitive) != 0 && nameTaken(text))
      return EditResult::refused(tr("Another control is already named \"%1\".").arg(text));
    c.name = text;
  } else if (n == u"text") {
    const QString text =
        prop.type == DesignPropertyType::Lines ? toLines(value).join(QLatin1Char('\n')) : value.toString();
    // An expression must parse before it is stored, and the refusal gives the position of the
    // error. The text of the other kinds is taken as it is.
    if (isExpressionKind(c.kind)) {
      const ExpressionCheck check = checkReportExpression(text);
      if (!check.ok)
        return EditResult::refused(tr("At position %1: %2").arg(check.position).arg(check.message));
    }
    c.text = text;
  } else if (n == u"title") {
    c.text = value.toString();
  } else if (n == u"dataset") {
    c.dataset = value.toString().trimmed();
  } else if (n == u"field") {
    c.field = value.toString().trimmed();
  } else if (n == u"mask") {
    c.mask = value.toString();
  } else if (n == u"degree") {
    c.degree = number;
  } else if (n == u"maplist") {
    c.mapList = toLines(value);
  } else if (n == u"suppressrepeatedvalues") {
    c.suppressRepeatedValues = flag;
  } else if (n == u"reprintonnewpage") {
    c.reprintOnNewPage = flag;
  } else if (n == u"blankifzero") {
    c.blankIfZero = flag;
  } else if (n == u"sysdata") {
    c.sysData = SysDataKind(choice);
  } else if (n == u"fontname") {
    c.font.family = value.toString().trimmed();
  } else if (n == u"fontsize") {
    // Tenths of a point, so 10 to 2000 means 1 to 200 points; 105 is 10.5 points. A size outside
    // is refused, while a negative pen width or group number further down is raised to 0.
    if (number < 10 || number > 2000)
      return EditResult::refused(tr("FontSize is in tenths of a point, 10 to 2000."));
    c.font.size = number;
  } else if (n == u"bold") {
    c.font.bold = flag;
  } else if (n == u"italic") {
    c.font.italic = flag;
  } else if (n == u"underline") {
    c.font.underline = flag;
  } else if (n == u"fontcolor") {
    c.font.color = color;
  } else if (n == u"alignment") {
    c.alignment = Alignment(choice);
  } else if (n == u"wordwrap") {
    c.wordWrap = flag;
  } else if (n == u"autosize") {
    c.autoSize = flag;
  } else if (n == u"shape") {
    c.shape = ShapeKind(choice);
  } else if (n == u"penwidth") {
    c.penWidth = std::max(0, number);
  } else if (n == u"pencolor") {
    c.penColor = color;
  } else if (n == u"brushcolor") {
    c.brushColor = color;
  } else if (n == u"stretch") {
    c.stretch = flag;
  } else if (n == u"center") {
    c.center = flag;
  } else if (n == u"chart") {
    c.chart = ChartKind(choice);
  } else if (n == u"valuefields") {
    c.valueFields = toLines(value);
  } else if (n == u"transparent") {
    c.transparent = flag;
  } else if (n == u"color") {
    c.background = color;
  } else if (n == u"fixbottomposition") {
    c.fixBottomPosition = flag;
  } else if (n == u"stretchheightwithband") {
    c.stretchHeightWithBand = flag;
  } else if (n == u"groupid") {
    // Setting 0 takes the control out of its group. The other members keep their number.
    c.locks.groupId = std::max(0, number);
  } else if (n == u"blockdelete") {
    c.locks.blockDelete = flag;
  } else if (n == u"blockmove") {
    c.locks.blockMove = flag;
  } else if (n == u"blockresize") {
    c.locks.blockResize = flag;
  } else if (n == u"blockedit") {
    c.locks.blockEdit = flag;
  } else if (n == u"blockchange") {
    c.locks.blockChange = flag;
  }
  // current still holds the old name, so the undo text for a rename names the control as it was
  // before.
  return commit(tr("Change %1 of %2").arg(prop.name, current.name), std::move(after));
}

// An index below 0 or past the end appends the band; an index equal to the band count does the
// same.
EditResult TDesignerModel::addBand(BandKind kind, int index, int *added) {
  report::Band band;
  band.kind = kind;
  band.name = uniqueBandName(bandKindCaption(kind));
  band.height = 200;
  ReportDefinition after = m_definition;
  const int at = index < 0 || index > after.bands.size() ? int(after.bands.size()) : index;
  after.bands.insert(at, band);
  // Inserting a band shifts the later ones: a band added at 1 turns the old band 1 into band 2,
  // and selected refs would point into the wrong band.
  m_selection.clear();
  emit selectionChanged();
  // Written before commit, so the new index is already there when slots of definitionChanged run.
  if (added)
    *added = at;
  return commit(DesignerModel_::tr("Add band %1").arg(band.name), std::move(after));
}

EditResult TDesignerModel::deleteBand(int band) {
  using DesignerModel_::tr;
  if (band < 0 || band >= m_definition.bands.size())
    return EditResult::refused(tr("There is no such band."));
  // Deleting a band deletes its controls, so a single control locked against deleting protects the
  // whole band.
  for (const Control &c : m_definition.bands.at(band).controls) {
    if (c.locks.blockDelete)
      return EditResult::refused(tr("The band \"%1\" holds \"%2\", which is locked against deleting.")
                                     .arg(m_definition.bands.at(band).name, c.name));
  }
  ReportDefinition after = m_definition;
  const QString name = after.bands.at(band).name;
  after.bands.removeAt(band);
  m_selection.clear();
  emit selectionChanged();
  return commit(tr("Delete band %1").arg(name), std::move(after));
}

// Works like setProperty but matches the names directly. Bands have no locks, and of the
// properties only OrderRows depends on the band's kind.
EditResult TDesignerModel::setBandProperty(int band, const QString &name, const QVariant &value) {
  using DesignerModel_::tr;
  if (band < 0 || band >= m_definition.bands.size())
    return EditResult::refused(tr("There is no such band."));
  ReportDefinition after = m_definition;
  report::Band &b = after.bands[band];
  const QString n = name.toLower();
  if (n == u"name") {
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
      return EditResult::refused(tr("A band needs a name."));
    for (int i = 0; i < after.bands.size(); ++i) {
      // The band itself is skipped, so its name can be set again or changed in case alone.
      if (i != band && after.bands.at(i).name.compare(text, Qt::CaseInsensitive) == 0)
        return EditResult::refused(tr("Another band is already named \"%1\".").arg(text));
    }
    b.name = text;
  } else if (n == u"height" || n == u"loopcount") {
    bool ok = false;
    const int v = value.toInt(&ok);
    // A height may be 0, while a loop count must be at least 1. The height is then snapped: with a
    // grid of 50, 180 becomes 200.
    if (!ok || v < (n == u"height" ? 0 : 1))
      return EditResult::refused(tr("%1 must be a whole number of at least %2.").arg(name).arg(n == u"height" ? 0 : 1));
    if (n == u"height")
      b.height = snapped(v);
    else
      b.loopCount = v;
  } else if (n == u"expression") {
    const ExpressionCheck check = checkReportExpression(value.toString());
    if (!check.ok)
      return EditResult::refused(tr("At position %1: %2").arg(check.position).arg(check.message));
    b.expression = value.toString();
  } else if (n == u"dataset") {
    b.dataset = value.toString().trimmed();
  } else if (n == u"orderrows") {
    if (b.kind != BandKind::GroupHeader)
      return EditResult::refused(tr("Only a group header orders the rows by its expression."));
    b.orderRows = value.toBool();
  } else if (n == u"forcenewpage") {
    b.forceNewPage = value.toBool();
  } else if (n == u"keeptogether") {
    b.keepTogether = value.toBool();
  } else if (n == u"stretch") {
    b.stretch = value.toBool();
  } else {
    return EditResult::refused(tr("A band has no property \"%1\".").arg(name));
  }
  // The undo text takes the band's name from the unchanged definition, since b may already carry
  // the new one.
  return commit(tr("Change %1 of %2").arg(name, m_definition.bands.at(band).name), std::move(after));
}

// Reads a band property whatever the band's kind. An unknown name or band index gives an invalid
// QVariant.
QVariant TDesignerModel::bandProperty(int band, const QString &name) const {
  if (band < 0 || band >= m_definition.bands.size())
    return {};
  const report::Band &b = m_definition.bands.at(band);
  const QString n = name.toLower();
  if (n == u"name")
    return b.name;
  if (n == u"height")
    return b.height;
  if (n == u"expression")
    return b.expression;
  if (n == u"dataset")
    return b.dataset;
  if (n == u"loopcount")
    return b.loopCount;
  if (n == u"orderrows")
    return b.orderRows;
  if (n == u"forcenewpage")
    return b.forceNewPage;
  if (n == u"keeptogether")
    return b.keepTogether;
  if (n == u"stretch")
    return b.stretch;
  return {};
}

// Returns the first problem found, or an empty string when the page can be used. Lengths are in
// tenths of a millimetre. For a named paper, width and height must be filled in beforehand, as
// setPageSetup does, because the margin checks below read them.
QString pageSetupProblem(const report::PageSetup &page) {
  using DesignerModel_::tr;
  if (page.paper == report::PaperSize::Custom &&
      (page.width < 100 || page.width > 20000 || page.height < 100 || page.height > 20000))
    return tr("A custom paper is 10 to 2000 mm wide and high.");
  for (const int margin : {page.leftMargin, page.topMargin, page.rightMargin, page.bottomMargin}) {
    if (margin < 0 || margin > 5000)
      return tr("Margins are 0 to 500 mm.");
  }
  // The printed page turns with the orientation; a report file also keeps its margins within the
  // paper's shorter side whichever way it is turned.
  const QSizeF printed = report::printedPageSize(page);
  // On A4 landscape, left and right margins of 110 mm each leave 2970 - 2200 = 770 across, yet
  // they are refused because 2200 is not below the shorter side of 2100. Without this second test
  // the page could not be turned back to portrait.
  const int shorter = std::min(page.width, page.height);
  const int across = int(printed.width()) - page.leftMargin - page.rightMargin;
  const int down = int(printed.height()) - page.topMargin - page.bottomMargin;
  if (across <= 0 || down <= 0 || page.leftMargin + page.rightMargin >= shorter ||
      page.topMargin + page.bottomMargin >= shorter)
    return tr("The margins leave no room on the page.");
  // Must come before the width test below, which divides by the number of columns.
  if (page.columns < 1 || page.columns > 50)
    return tr("A page has 1 to 50 columns.");
  if (page.columnSpace < 0 || page.columnSpace > 5000)
    return tr("The gap between columns is 0 to 500 mm.");
  // Each column needs at least 1 mm. With 1900 across, three columns and gaps of 50, the width is
  // (1900 - 2 * 50) / 3 = 600, which is 60 mm.
  if ((across - (page.columns - 1) * page.columnSpace) / page.columns < 10)
    return tr("%1 columns with gaps of %2 mm do not fit across the page.")
        .arg(page.columns)
        .arg(page.columnSpace / 10.0);
  return {};
}

// Wraps plain text in a minimal RTF document with one font. Line feeds become paragraph marks, and
// the three characters with a meaning in RTF get a backslash, so typed braces cannot end the group
// early.
QString plainTextToRichText(const QString &text) {
  QString rtf = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\f0 ");
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0)
      rtf += QStringLiteral("\\par ");
    for (const QChar ch : lines.at(i)) {
      // Works on UTF-16 units, written as signed decimals: U+00E9 gives 233, and U+FFFD gives -3.
      // A character outside the basic plane is written as its two surrogate units. The question
      // mark is what a reader without Unicode support shows instead.
      const char16_t u = ch.unicode();
      if (ch == u'\\' || ch == u'{' || ch == u'}')
        rtf += QLatin1Char('\\') + ch;
      else if (u < 0x80)
        rtf += ch;
      else
        rtf += QStringLiteral("\\u%1?").arg(int(qint16(u)));  // RTF's signed 16-bit units
    }
  }
  return rtf + QLatin1Char('}');
}

// Takes the page by value because it adjusts it: a named paper overwrites the width and height
// passed in, so these count only for a custom paper. The title is trimmed, and the whole page
// becomes one undo step.
EditResult TDesignerModel::setPageSetup(report::PageSetup page) {
  using DesignerModel_::tr;
  if (page.paper != report::PaperSize::Custom) {
    const report::PaperDimensions size = report::paperDimensions(page.paper);
    page.width = size.width;
    page.height = size.height;
  }
  page.title = page.title.trimmed();
  const QString problem = pageSetupProblem(page);
  if (!problem.isEmpty())
    return EditResult::refused(problem);
  ReportDefinition after = m_definition;
  after.page = page;
  return commit(tr("Page setup"), std::move(after));
}

// Packs the controls and their group partners into a report of one band and returns it as XML,
// which pasteControls reads back. The datasets they use go along, each once, so a paste can add
// them to the other report. With nothing to copy the result is empty.
QByteArray TDesignerModel::copyControls(const QList<ControlRef> &refs) const {
  ReportDefinition fragment;
  report::Band band;
  band.kind = BandKind::Detail;
  band.name = QStringLiteral("Clipboard");
  for (const ControlRef &ref : withGroupPartners(refs)) {
    const Control &c = control(ref);
    band.controls.append(c);
    if (!c.dataset.isEmpty() && !fragment.datasets.contains(c.dataset, Qt::CaseInsensitive))
      fragment.datasets.append(c.dataset);
  }
  if (band.controls.isEmpty())
    return {};
  fragment.bands.append(band);
  return report::reportDefinitionXml(fragment);
}

// The lock check comes first, so a refused cut leaves fragment untouched. The copy is taken before
// the delete because the refs no longer name the same controls afterwards. Group partners are cut
// too, matching what copyControls packs.
EditResult TDesignerModel::cutControls(const QList<ControlRef> &refs, QByteArray *fragment) {
  const EditResult deletable = canDelete(withGroupPartners(refs));
  if (!deletable.ok)
    return deletable;
  const QByteArray copied = copyControls(refs);
  const EditResult result = deleteControls(withGroupPartners(refs));
  if (result.ok && fragment)
    *fragment = copied;
  return result;
}

// Adds the controls to the caller's copy and leaves the model alone, so that paste and duplicate
// can make one undo step of it. The band index must be valid. The refs returned hold for that copy
// and count in the model once it is committed.
QList<ControlRef> TDesignerModel::pasteInto(ReportDefinition &after, int band, QList<Control> controls,
                                            const QStringList &datasets) const {
  for (const QString &name : datasets) {
    if (!after.datasets.contains(name, Qt::CaseInsensitive))
      after.datasets.append(name);
  }
  // Looks in the copy rather than in the model, so it also sees the controls added earlier in the
  // same paste; two of them cannot receive the same new name.
  const auto taken = [&after](const QString &name) {
    return std::any_of(after.bands.begin(), after.bands.end(), [&](const report::Band &b) {
      return std::any_of(b.controls.begin(), b.controls.end(),
                         [&](const Control &c) { return c.name.compare(name, Qt::CaseInsensitive) == 0; });
    });
  };
  // The pasted groups are new ones of this band, never joining a group already there.
  report::Band &target = after.bands[band];
  // Numbering goes on after the band's highest group. If the band has groups up to 2, pasted
  // controls of groups 1, 1 and 4 get 3, 3 and 4, so those that belonged together still do.
  int nextGroup = 0;
  for (const Control &c : target.controls)
    nextGroup = std::max(nextGroup, c.locks.groupId);
  QHash<int, int> groups;
  QList<ControlRef> pasted;
  for (Control c : controls) {
    if (c.name.trimmed().isEmpty())
      c.name = controlKindCaption(c.kind).remove(QLatin1Char(' '));
    if (taken(c.name)) {
      // "Label1" goes on as "Label2", "Price" as "Price1".
      QString stem = c.name;
      int n = 0;
      while (!stem.isEmpty() && stem.back().isDigit())
        stem.chop(1);
      // A name made of digits alone leaves no stem, so the kind's caption takes its place: a taken
      // "2024" on a label becomes "Label1", or the next free number.
      if (stem.isEmpty())
        stem = controlKindCaption(c.kind).remove(QLatin1Char(' '));
      for (n = 1; taken(stem + QString::number(n)); ++n) {
      }
      c.name = stem + QString::number(n);
    }
    if (c.locks.groupId != 0) {
      if (!groups.contains(c.locks.groupId))
        groups.insert(c.locks.groupId, ++nextGroup);
      c.locks.groupId = groups.value(c.locks.groupId);
    }
    // Shifts the copy by one grid step each way, so it does not lie exactly on its original.
    c.left = std::max(0, c.left + m_grid);
    c.top = std::max(0, c.top + m_grid);
    target.controls.append(c);
    pasted.append({band, int(target.controls.size()) - 1});
  }
  return pasted;
}

// Reads the fragment with the report reader, so a fragment holding several bands is accepted, and
// puts the controls of all its bands on the one target band.
EditResult TDesignerModel::pasteControls(int band, const QByteArray &fragment, QList<ControlRef> *pasted) {
  using DesignerModel_::tr;
  if (band < 0 || band >= m_definition.bands.size())
    return EditResult::refused(tr("There is no band to paste onto."));
  const report::ReportReadResult read = report::readReportDefinition(fragment, tr("clipboard"));
  QList<Control> controls;
  for (const report::Band &b : read.definition.bands)
    controls += b.controls;
  if (!read.ok)
    return EditResult::refused(tr("The clipboard holds no report controls (%1)").arg(read.error));
  if (controls.isEmpty())
    return EditResult::refused(tr("The clipboard holds no report controls."));
  ReportDefinition after = m_definition;
  const QList<ControlRef> placed = pasteInto(after, band, controls, read.definition.datasets);
  // The pasted controls are the selection the band editor draws once the command is applied.
  m_selection = placed;
  // The selection already holds refs the current definition may not have yet. They survive because
  // replaceDefinition checks them against the new definition, where the controls exist.
  const EditResult result = commit(
      placed.size() == 1 ? tr("Paste %1").arg(controls.first().name) : tr("Paste %1 controls").arg(placed.size()),
      std::move(after));
  // replaceDefinition dropped nothing from the selection and so sent no signal; the change made
  // above has to be announced here.
  emit selectionChanged();
  if (pasted)
    *pasted = placed;
  return result;
}

// Copies within the report without the clipboard, group partners included. The result is one undo
// step even when the controls lie on several bands.
EditResult TDesignerModel::duplicateControls(const QList<ControlRef> &refs, QList<ControlRef> *copies) {
  using DesignerModel_::tr;
  const QList<ControlRef> all = withGroupPartners(refs);
  if (all.isEmpty())
    return EditResult::refused(tr("Nothing is selected to duplicate."));
  // Band by band, so each copy stays on its original's band.
  ReportDefinition after = m_definition;
  // Collects refs over several pasteInto calls on the same copy. They stay valid because pasteInto
  // only appends, and names stay unique across bands because each call sees what the earlier ones
  // added.
  QList<ControlRef> placed;
  for (int b = 0; b < m_definition.bands.size(); ++b) {
    QList<Control> controls;
    for (const ControlRef &ref : all) {
      if (ref.band == b)
        controls.append(control(ref));
    }
    // No datasets are passed, as the originals belong to this report already. Group numbers are
    // mapped separately in each call, which fits groups that count within one band.
    if (!controls.isEmpty())
      placed += pasteInto(after, b, controls, {});
  }
  const QString text = placed.size() == 1 ? tr("Duplicate %1").arg(control(all.first()).name)
                                          : tr("Duplicate %1 controls").arg(placed.size());
  // As in pasteControls, the copies are selected before commit, so the view can draw them as
  // selected when definitionChanged arrives.
  m_selection = placed;
  const EditResult result = commit(text, std::move(after));
  emit selectionChanged();
  if (copies)
    *copies = placed;
  return result;
}

}  // namespace kivo

#include "moc_DesignerModel.cpp"
