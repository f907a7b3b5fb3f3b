// "INI Settings".
#include "shell/INISettings.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "ui/MagicHintForm.h"
#include "ui/UsefulUi.h"

#include "ui_INISettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

namespace kivo {

namespace ini_settings_form {

// Edits the workstation's settings through one control per catalogue entry, matched by object
// name. Opening loads the model, fills the controls and records in m_shown what each control then
// reports. Saving compares the controls with that record, passes only the differences to the model
// and lets the model write the file. ShowIniSettings runs the dialog, saves after OK and then
// hands the stored balloon setting to the hint window.
const QColor kFolderFound(196, 255, 196);
const QColor kFolderMissing(255, 196, 196);

// A button is found by the group's object name plus its item number: item 2 of a group named rgX
// is rgX2. Null past the last button ends the loops in controlValue and setControl, so the
// numbering must start at 0 and have no gaps.
QRadioButton *radioOf(const QGroupBox *group, int item) {
  return group->findChild<QRadioButton *>(group->objectName() + QString::number(item));
}

}  // namespace ini_settings_form

TfINISettings::TfINISettings(TKivoIni &ini, QWidget *parent) : QDialog(parent), ui(new Ui::TfINISettings), m_ini(ini) {
  ui->setupUi(this);
  setProperty("helpContext", 63);
  ui->PageControl1->setCurrentWidget(ui->tsSetup);

  m_model.Load(m_ini);
  for (const IniSetting &s : IniSettingsCatalogue()) {
    const QString name = QString::fromLatin1(s.control);
    setControl(name, m_model.value(name));
    // Read back from the control, not copied from the model: a spin box with a maximum of 200 that
    // is given 500 reports 200, and recording 200 keeps the untouched box from counting as
    // changed.
    m_shown[name] = controlValue(name);
  }
  ui->lLastBackup->setText(m_model.LastBackup());
  ui->sbClearLastBackup->setEnabled(!m_model.LastBackup().isEmpty());
  if (m_model.PasswordStored())
    ui->eEmailPassword->setPlaceholderText(QStringLiteral("(stored; type to replace it)"));

  for (QToolButton *button : findChildren<QToolButton *>()) {
    if (button == ui->sbClearLastBackup)
      continue;
    // The edit's name is the button's with its first two letters replaced by "e", so sbXyz serves
    // eXyz; a button without such an edit stays unconnected.
    if (auto *edit = findChild<QLineEdit *>(QLatin1Char('e') + button->objectName().mid(2)))
      connect(button, &QToolButton::clicked, this, [this, edit] { chooseFolder(edit); });
  }
  for (QLineEdit *edit : findChildren<QLineEdit *>())
    if (edit->property("marker").toString() == QLatin1String("folder"))
      connect(edit, &QLineEdit::editingFinished, this, &TfINISettings::ColourFolders);
  connect(ui->sbClearLastBackup, &QToolButton::clicked, this, [this] {
    m_model.ClearLastBackup();
    ui->lLastBackup->clear();
    ui->sbClearLastBackup->setEnabled(false);
  });
  // textEdited fires for typing but not for setText, so the flag means the user touched the field,
  // even if it is empty again.
  connect(ui->eEmailPassword, &QLineEdit::textEdited, this, [this] { m_passwordEdited = true; });
  connect(ui->cbAlterations, &QCheckBox::clicked, this,
          [] { showMessage(QStringLiteral("You will need to Restart Vendara for this setting to take effect")); });
  connect(ui->cbUseOutlookToSend, &QCheckBox::clicked, this, &TfINISettings::mailProgramClicked);
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
  ColourFolders();
}

// The base destructor deletes the child widgets after ui and m_model are gone, so a late signal
// must not reach handlers that use them.
TfINISettings::~TfINISettings() { disconnectChildrenFrom(this); }

QVariant TfINISettings::controlValue(const QString &name) const {
  QWidget *w = findChild<QWidget *>(name);
  if (auto *edit = qobject_cast<QLineEdit *>(w))
    return edit->text();
  if (auto *box = qobject_cast<QCheckBox *>(w))
    return box->isChecked();
  if (auto *spin = qobject_cast<QSpinBox *>(w))
    return spin->value();
  if (auto *combo = qobject_cast<QComboBox *>(w)) {
    const IniSetting *s = FindIniSetting(name);
    // An Item setting holds the position, so the third entry gives 2; other combo boxes give their
    // text. No selection gives an invalid value, which collectControls skips.
    if (s && s->kind == IniSettingKind::Item)
      return combo->currentIndex() < 0 ? QVariant() : QVariant(combo->currentIndex());
    return combo->currentText();
  }
  if (auto *group = qobject_cast<QGroupBox *>(w)) {
    for (int i = 0; QRadioButton *radio = ini_settings_form::radioOf(group, i); ++i)
      if (radio->isChecked())
        return i;
    return QVariant();  // none chosen: the value read stands
  }
  return QVariant();
}

void TfINISettings::setControl(const QString &name, const QVariant &value) {
  QWidget *w = findChild<QWidget *>(name);
  if (auto *edit = qobject_cast<QLineEdit *>(w)) {
    edit->setText(value.toString());
  } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
    box->setChecked(value.toBool());
  } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
    spin->setValue(value.toInt());
  } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
    const IniSetting *s = FindIniSetting(name);
    if (s && s->kind == IniSettingKind::Item) {
      // A position past the end selects nothing: 5 in a list of three becomes -1, and the stored 5
      // survives an untouched save.
      combo->setCurrentIndex(value.toInt() < combo->count() ? value.toInt() : -1);
    } else if (combo->isEditable()) {
      combo->setCurrentText(value.toString());
    } else {
      const QString text = value.toString();
      // MatchFixedString ignores case, so a stored "word" selects an entry "Word".
      int index = combo->findText(text, Qt::MatchFixedString);
      if (index < 0 && !text.isEmpty()) {
        combo->addItem(text);  // a stored choice the list does not offer stays choosable
        index = combo->count() - 1;
      }
      combo->setCurrentIndex(index);
    }
  } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
    for (int i = 0; QRadioButton *radio = ini_settings_form::radioOf(group, i); ++i) {
      // Qt refuses to uncheck the checked button of an exclusive set. Lifting that for the moment
      // lets a value with no matching button leave them all off.
      radio->setAutoExclusive(false);
      radio->setChecked(i == value.toInt());
      radio->setAutoExclusive(true);
    }
  }
}

void TfINISettings::collectControls() {
  for (const IniSetting &s : IniSettingsCatalogue()) {
    const QString name = QString::fromLatin1(s.control);
    const QVariant now = controlValue(name);
    if (now.isValid() && now != m_shown[name])
      m_model.setValue(name, now);
  }
  if (m_passwordEdited)
    m_model.SetNewPassword(ui->eEmailPassword->text());
}

bool TfINISettings::SaveSettings() {
  collectControls();
  try {
    const QStringList missing = m_model.Save(m_ini);
    // Missing folders do not fail the save: Save has already returned when the warning shows, and
    // the result stays true.
    if (!missing.isEmpty())
      messageDlg(MissingFoldersMessage(missing), MsgType::Warning, Ok, windowTitle());
  } catch (const SettingsError &e) {
    messageDlg(QString::fromStdString(e.what()), MsgType::Error, Ok, windowTitle());
    return false;
  }
  return true;
}

void TfINISettings::ColourFolders() {
  for (QLineEdit *edit : findChildren<QLineEdit *>()) {
    const QString marker = edit->property("marker").toString();
    if (marker.isEmpty())
      continue;
    const QString text = edit->text();
    // A marker other than "file" counts as a folder; only the "file" test needs the path mapped
    // here first.
    const bool found = marker == QLatin1String("file") ? QFileInfo(MapWindowsPath(text)).isFile() : FolderExists(text);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, found ? ini_settings_form::kFolderFound : ini_settings_form::kFolderMissing);
    edit->setPalette(palette);
  }
}

void TfINISettings::chooseFolder(QLineEdit *edit) {
  QString folder = edit->text().isEmpty() ? QString() : MapWindowsPath(edit->text());
  if (selectFolder(QStringLiteral("Select a folder"), folder))
    edit->setText(CheckAppendBackSlash(folder));
  // setText does not emit editingFinished, so a newly chosen path has to be coloured here.
  ColourFolders();
}

void TfINISettings::mailProgramClicked(bool checked) {
  if (!checked)
    return;
  const QString problem = DesktopMailProgramProblem();
  if (problem.isEmpty())
    return;
  messageDlg(QStringLiteral("The desktop mail program does not seem to be present.\n") + problem, MsgType::Warning, Ok,
             windowTitle());
  // setChecked does not emit clicked, so this handler is not entered again.
  ui->cbUseOutlookToSend->setChecked(false);
}

void ShowIniSettings(QWidget *parent) {
  TfINISettings form(kivoIni(), parent);
  if (form.exec() != QDialog::Accepted)
    return;
  form.SaveSettings();
  // The balloons follow the setting at once, whichever window opened the editor.
  if (fMagicHintForm)
    fMagicHintForm->SetBalloonsOn(kivoIni().GetShowHelpBalloons());
}

}  // namespace kivo

#include "moc_INISettings.cpp"
