// "INI Settings": the workstation's editor of "kivo.ini", eight pages over IniSettingsModel.
#pragma once

#include "common/IniSettingsModel.h"

#include <QDialog>
#include <QVariant>

#include <map>
#include <memory>

class QLineEdit;

namespace Ui {
class TfINISettings;
}

namespace kivo {

class TKivoIni;

// Shows each setting in the control of its name. A control the user leaves alone keeps the value
// read, even where the control cannot show it (a zoom outside the box's range, a word processor
// not in the list), so opening and pressing OK changes nothing the program reads. Nothing is
// written or created before OK.
class TfINISettings : public QDialog {
  Q_OBJECT
public:
  explicit TfINISettings(TKivoIni &ini, QWidget *parent = nullptr);
  ~TfINISettings() override;

  // Writes every setting (IniSettingsModel::Save) and names the folders that could not be found.
  // False when the file could not be written (the user was told).
  bool SaveSettings();
  // Folder edits pale green when the folder exists, pale red when it does not.
  void ColourFolders();

  const IniSettingsModel &Model() const { return m_model; }

private:
  QVariant controlValue(const QString &name) const;
  void setControl(const QString &name, const QVariant &value);
  void collectControls();
  void chooseFolder(QLineEdit *edit);
  void mailProgramClicked(bool checked);

  std::unique_ptr<Ui::TfINISettings> ui;
  TKivoIni &m_ini;
  IniSettingsModel m_model;
  std::map<QString, QVariant> m_shown;  // each control's state as loaded
  bool m_passwordEdited = false;
};

// Shows the editor modally on the workstation's settings; on OK its values are written to the
// settings file, on Cancel nothing is written.
void ShowIniSettings(QWidget *parent);

}  // namespace kivo
