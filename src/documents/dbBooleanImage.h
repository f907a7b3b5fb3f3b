// The yes/no picture of a logical field: the report chooser marks each report with three of them,
// one for each kind of business the report suits (residential, rural / lifestyle, commercial).
//
//   auto *rural = new tdbBooleanImage(panel);
//   rural->setTrueImage(SuitabilityImage(Suitability::Rural, true));
//   rural->setFalseImage(SuitabilityImage(Suitability::Rural, false));
//   rural->setValue(row.Rural);   // paints the true picture, stretched over the control
#pragma once

#include <QLabel>
#include <QPixmap>

#include <optional>

class QPainter;

namespace kivo {

// Painted as its label, then TrueImage stretched over its whole area when its value is true,
// else FalseImage (also while it has no value, as a field that does not exist).
class tdbBooleanImage : public QLabel {
  Q_OBJECT
public:
  explicit tdbBooleanImage(QWidget *parent = nullptr);

  QPixmap TrueImage() const { return m_trueImage; }
  void setTrueImage(const QPixmap &image);
  QPixmap FalseImage() const { return m_falseImage; }
  void setFalseImage(const QPixmap &image);
  std::optional<bool> value() const { return m_value; }
  void setValue(std::optional<bool> value);

  // What the control paints over `rect` for `value`: for views that draw many of them.
  static void paintImage(QPainter &painter, const QRect &rect, const QPixmap &trueImage, const QPixmap &falseImage,
                         std::optional<bool> value);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QPixmap m_trueImage;
  QPixmap m_falseImage;
  std::optional<bool> m_value;
};

// The kinds of business a report is designed for, in the order the chooser shows them.
enum class Suitability { Residential, Rural, Commercial };

// The chooser's picture of a kind: in colour for "suitable", greyed for "not suitable".
QPixmap SuitabilityImage(Suitability kind, bool suitable, int size = 16);
// "This report is suitable for Residential" and the like.
QString SuitabilityHint(Suitability kind);

}  // namespace kivo
