// "Image Attributes": contrast, lightness, addition and gamma per channel and saturation, applied
// live to the Image Manager's picture from an untouched copy; Cancel (and Esc) restores the copy.
#pragma once

#include "imaging/ColourTables.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TAdjuster;
}

#include <array>
#include <functional>

class QCheckBox;
class QScrollBar;

namespace kivo {

class TAdjuster : public QDialog {
  Q_OBJECT
public:
  explicit TAdjuster(QWidget *parent = nullptr);
  ~TAdjuster() override;
  // Adjusts `picture` in place, calling `refresh` after every change; true on OK. The copy taken
  // on showing is freed when the dialog closes.
  bool Execute(DepthImage &picture, std::function<void()> refresh);

public slots:
  void reject() override;

private:
  std::unique_ptr<Ui::TAdjuster> ui;
  void resetControls();
  void barMoved(AdjustKind kind, int channel, int position);
  void applyNow();

  std::array<std::array<QScrollBar *, 3>, 4> m_bars{};  // [kind][channel]
  QScrollBar *aSaturation;
  QCheckBox *Lock;
  ColourAdjustment m_adjustment;
  DepthImage m_untouched;
  DepthImage *m_picture = nullptr;
  std::function<void()> m_refresh;
  bool m_syncing = false;
};

extern QPointer<TAdjuster> Adjuster;

}  // namespace kivo
