// The contract form: pages laid out in millimetres over an optional scan of the printed form, with
// objects placed where the blanks lie. Templates and filled contracts are both forms.
//
//   TWPForm form;
//   TWPFPage &page = form.pages.emplaceBack();        // A4 unless sized otherwise
//   TWPFObject o;
//   o.dataName = "VendorName";
//   o.rect = QRectF(30, 52.5, 80, 6);                 // mm from the paper's top-left corner
//   page.objects << o;
//   form.OnRefreshData = [](TWPForm &f, TWPFObject &obj) { ... };
//   form.RefreshAllData();                            // once per object with a data name
//   form.SetTextOf("VendorName", "J Smith");          // every object of that name
//
// Check marks of one group exclude each other: checking one unchecks the others of its group,
// whether a user clicks or a fill sets it.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

namespace kivo {

enum class TWPFObjectKind {
  Text,           // a field: plain text, filled or typed
  FormattedText,  // a field of rich text (RTF), such as the clauses
  CheckMark,      // a mark that strikes out what does not apply when checked
  Label,          // fixed text of the layout
  Line,           // from the rectangle's top-left to its bottom-right corner
  Frame,          // the rectangle's border
};

// The kind's name in the file ("text", "formattedtext", "check", "label", "line", "frame") and back;
// false for a name that is none of them.
QString WPFKindName(TWPFObjectKind kind);
bool WPFKindFromName(const QString &name, TWPFObjectKind &kind);

struct TWPFFont {
  QString family = QStringLiteral("Liberation Sans");
  double pointSize = 10;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const TWPFFont &) const = default;
};

// The sides of an object's border, combinable.
enum TWPFBorder : int {
  BorderNone = 0,
  BorderLeft = 0x1,
  BorderTop = 0x2,
  BorderRight = 0x4,
  BorderBottom = 0x8,
  BorderAll = BorderLeft | BorderTop | BorderRight | BorderBottom,
};

struct TWPFObject {
  QString dataName;  // what the fill knows it by; "NO" is never printed
  TWPFObjectKind kind = TWPFObjectKind::Text;
  QRectF rect;  // millimetres from the page's top-left corner
  TWPFFont font;
  int hAlign = 0;            // 0 left, 1 centre, 2 right
  int vAlign = 0;            // 0 top, 1 centre, 2 bottom
  bool wordWrap = true;      // text breaks at the right edge onto further lines
  bool input = true;         // may be changed in form completion mode
  QString group;             // check marks of one group exclude each other; empty: none
  bool checked = false;      // check marks
  QString text;              // plain text
  QString formattedText;     // RTF, for formatted text objects
  double lineWidth = 0.3;    // millimetres: lines, frames and the strokes of a check mark
  int borders = BorderNone;  // TWPFBorder sides drawn along the rectangle's edges, printed too
  double borderWidth = 0.3;  // millimetres
  QColor borderColor = QColor(0, 0, 0);
  bool operator==(const TWPFObject &) const = default;

  // A data name that is never printed.
  bool IsNeverPrinted() const;
};

struct TWPFPage {
  QString caption;
  QSizeF size{210, 297};  // millimetres
  QByteArray background;  // the scan's own file bytes (PNG, JPEG, BMP...), empty for none
  QList<TWPFObject> objects;
  bool operator==(const TWPFPage &) const = default;
};

class TWPForm {
public:
  QList<TWPFPage> pages;
  QString options;  // name=value lines (the form's extra data)

  bool operator==(const TWPForm &other) const { return pages == other.pages && options == other.options; }

  // Called by RefreshAllData once per object that has a data name, page by page in layout order.
  std::function<void(TWPForm &, TWPFObject &)> OnRefreshData;
  void RefreshAllData();

  // Objects by data name, without regard to case, across all pages in order.
  QList<TWPFObject *> FindObjects(const QString &dataName);
  TWPFObject *FindObject(const QString &dataName);
  bool HasObject(const QString &dataName) const;

  // Writes every object of that name; false when the form has none (nothing is written).
  bool SetTextOf(const QString &dataName, const QString &text);
  bool SetFormattedTextOf(const QString &dataName, const QString &rtf);
  // Sets the checked state, unchecking the other members of the object's group when it is checked.
  void SetChecked(TWPFObject &object, bool checked);

  // The value of a name=value line of the options (first match, name without regard to case);
  // empty when there is none.
  QString OptionValue(const QString &name) const;

  int ObjectCount() const;
};

}  // namespace kivo
