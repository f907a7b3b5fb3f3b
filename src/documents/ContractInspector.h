// The contract form editor's object inspector: the properties of the selected object (data name,
// kind, place and size in millimetres, font, alignment, input, check group, checked, text), each
// change one undoable step of the page view.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace kivo {

class TContractPageView;

class TContractInspector : public QWidget {
  Q_OBJECT
public:
  explicit TContractInspector(TContractPageView *view, QWidget *parent = nullptr);
  ~TContractInspector() override;

  // Shows the selected object's properties (or none).
  void Reload();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void apply();

  TContractPageView *m_view;
  bool m_loading = false;
  QLineEdit *m_name;
  QComboBox *m_kind;
  QDoubleSpinBox *m_x, *m_y, *m_w, *m_h;
  QFontComboBox *m_family;
  QDoubleSpinBox *m_size;
  QCheckBox *m_bold, *m_italic, *m_underline;
  QComboBox *m_hAlign, *m_vAlign;
  QCheckBox *m_wrap, *m_input, *m_checked;
  QLineEdit *m_group;
  QDoubleSpinBox *m_lineWidth;
  QPlainTextEdit *m_text;
};

}  // namespace kivo
