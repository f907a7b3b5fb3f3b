// TfVDReadIn: "Vendara Readin", reading another installation's zipped table transfer.
#pragma once

#include "transfer/VDReadInEngine.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TfVDReadIn;
}

class QCheckBox;

namespace kivo {

class TfVDReadIn : public QDialog {
  Q_OBJECT
public:
  explicit TfVDReadIn(QWidget *parent = nullptr);
  ~TfVDReadIn() override;

  // Opens the saved log; the desktop's viewer unless replaced (tests).
  static std::function<void(const QString &file)> &OpenLogFile();

  // "Load Readin File": the archive in the removable-media folder's root, else the one chosen,
  // unpacked into a folder of this run's own in the transfer folder and its tables opened. False
  // when nothing was loaded. Closing the window removes the run's folder and, from the transfer
  // folder, the archive read in when it lies there and the files named as its entries.
  bool LoadDataClick();
  // "Read In Data": the ticked sections in their fixed order; the summary shown, the log saved
  // and opened. True when every record was read.
  bool bbReadInDataClick();
  bool ReadSomething() const { return m_readSomething; }
  const QString &RunFolder() const { return m_run; }
  T__dmVDReadIn &Tables() { return m_tables; }

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;

private:
  void FormShow();
  void FormClose();
  void ChangeIniSetting();
  void closeTables();
  QList<QCheckBox *> sectionBoxes() const;

  std::unique_ptr<Ui::TfVDReadIn> ui;
  T__dmVDReadIn m_tables;
  QString m_run;
  // The archives loaded in this showing, each with its transfer folder and its entries: what the
  // transfer left there goes when the window closes.
  struct Loaded {
    QString transferFolder, zip;
    QStringList entries;
  };
  QList<Loaded> m_loaded;
  bool m_settingsChanged = false;
  bool m_readSomething = false;
  bool m_loadingSettings = false;
};

// Shows "Vendara Readin" modally and frees it. True when something was read in.
bool ShowVDReadIn();

}  // namespace kivo
