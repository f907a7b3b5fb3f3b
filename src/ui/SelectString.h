// "Select": a list of strings from which the user picks one or several.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace Ui {
class TfSelectStrings;
}

namespace kivo {

// Items joined as the old string lists' comma text: an item holding a blank, a control character,
// a comma or a double quote (or an empty item) stands in double quotes with its quotes doubled.
QString StringsToCommaText(const QStringList &items);
// The reverse; CommaTextToStrings(StringsToCommaText(x)) == x.
QStringList CommaTextToStrings(const QString &text);

class TfSelectStrings : public QDialog {
  Q_OBJECT
public:
  explicit TfSelectStrings(QWidget *parent = nullptr);
  ~TfSelectStrings() override;

  // Shows `strings` in lbSelect in `columns` columns, one or several selectable, modally. A double
  // click counts as OK. On OK `chosen` is the selected items in list order as comma text and the
  // result true; otherwise `chosen` is unchanged and the result false.
  bool SelectStrings(const QStringList &strings, QString &chosen, int columns, bool multiSelect);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void layoutColumns();

  std::unique_ptr<Ui::TfSelectStrings> ui;
  int columns_ = 1;
};

extern QPointer<TfSelectStrings> fSelectStrings;

}  // namespace kivo
