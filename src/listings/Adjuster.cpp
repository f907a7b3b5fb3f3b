// "Image Attributes".
#include "listings/Adjuster.h"

#include "ui_Adjuster.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>

namespace kivo {

// Becomes null by itself when the dialog it points to is destroyed.
QPointer<TAdjuster> Adjuster;

namespace Adjuster_cpp {
// One row for each kind of adjustment. A row's index is also the first index into m_bars.
struct KindRow {
  AdjustKind kind;
  const char *caption;
  const char *name;  // bars are <r|g|b><name>
  int low, high, start, page;
};
const KindRow kKinds[4] = {
    {AdjustKind::Contrast, "Contrast:", "Contrast", -256, 256, 0, 20},
    {AdjustKind::Lightness, "Lightness:", "Lightness", -256, 256, 0, 20},
    {AdjustKind::Addition, "Addition:", "Addition", -256, 256, 0, 20},
    {AdjustKind::Gamma, "Gamma Correction:", "Gamma", 1, 20000, 10000, 100},
};
// The position in this list is cast to AdjustChannel in barMoved, so its order must agree with
// that enum.
const char *const kChannels[3] = {"r", "g", "b"};
}  // namespace Adjuster_cpp

TAdjuster::TAdjuster(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ui(new Ui::TAdjuster) {
  ui->setupUi(this);
  aSaturation = ui->aSaturation;
  Lock = ui->Lock;
  using namespace Adjuster_cpp;
  // The bars are <channel><kind> in the form; their ranges and start values are the table's.
  for (int k = 0; k < 4; ++k) {
    for (int c = 0; c < 3; ++c) {
      // Builds the object name, so k = 0 and c = 1 look for "gContrast". All twelve names must
      // exist in the form, because the pointer is used without a test.
      QScrollBar *bar =
          findChild<QScrollBar *>(QString::fromLatin1(kChannels[c]) + QString::fromLatin1(kKinds[k].name));
      m_bars[k][c] = bar;
      connect(bar, &QScrollBar::valueChanged, this, [this, k, c](int v) { barMoved(kKinds[k].kind, c, v); });
    }
  }
  connect(aSaturation, &QScrollBar::valueChanged, this, [this](int v) {
    if (m_syncing)
      return;
    m_adjustment.setSaturation(v);
    applyNow();
  });
  connect(Lock, &QCheckBox::toggled, this, [this](bool on) { m_adjustment.setLockRgb(on); });
  connect(ui->btnReset, &QPushButton::clicked, this, [this] {
    resetControls();
    applyNow();
  });
  connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &TAdjuster::reject);
}

TAdjuster::~TAdjuster() = default;

// Puts the bars and the adjustment back to their start values but leaves the picture alone;
// callers follow with applyNow. The flag keeps thirteen bar moves from each recalculating the
// picture. The lock is set again after the reset so that it still matches its check box.
void TAdjuster::resetControls() {
  m_syncing = true;
  for (int k = 0; k < 4; ++k)
    for (QScrollBar *bar : m_bars[k])
      bar->setValue(Adjuster_cpp::kKinds[k].start);
  aSaturation->setValue(256);
  m_syncing = false;
  m_adjustment.reset();
  m_adjustment.setLockRgb(Lock->isChecked());
}

void TAdjuster::barMoved(AdjustKind kind, int channel, int position) {
  if (m_syncing)
    return;
  m_adjustment.setPosition(kind, static_cast<AdjustChannel>(channel), position);
  if (Lock->isChecked()) {
    // The other two bars of the kind follow without moving the tables again.
    m_syncing = true;
    // With the lock on, moving the green lightness bar to 40 sets red and blue to 40 as well. The
    // flag stops their signals from coming back into this method.
    for (int k = 0; k < 4; ++k)
      if (Adjuster_cpp::kKinds[k].kind == kind)
        for (QScrollBar *bar : m_bars[k])
          bar->setValue(position);
    m_syncing = false;
  }
  applyNow();
}

void TAdjuster::applyNow() {
  if (!m_picture || m_untouched.isNull())
    return;
  // Starts from the untouched copy each time, so successive moves do not add up and no detail is
  // lost on the way back.
  m_adjustment.apply(m_untouched, *m_picture);
  if (m_refresh)
    m_refresh();
}

// Restores the picture while m_picture is still set; Execute clears it only after exec returns.
void TAdjuster::reject() {
  resetControls();
  applyNow();
  QDialog::reject();
}

bool TAdjuster::Execute(DepthImage &picture, std::function<void()> refresh) {
  m_picture = &picture;
  m_refresh = std::move(refresh);
  m_untouched = picture;
  // Gives the copy its own pixels, so changes written into the picture cannot reach it.
  m_untouched.image.detach();
  resetControls();
  const bool ok = exec() == QDialog::Accepted;
  // Frees the copy and forgets the caller's picture, after which applyNow does nothing until the
  // next Execute.
  m_untouched = DepthImage();
  m_picture = nullptr;
  m_refresh = nullptr;
  return ok;
}

}  // namespace kivo

#include "moc_Adjuster.cpp"
