// The settings editor's model over "kivo.ini".
#include "common/IniSettingsModel.h"

#include "common/INISettingsEmail.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kivo {

namespace ini_settings_model {

using K = IniSettingKind;

// In the order OK writes them. The editor's own defaults stand only where the program reads the
// key without one.
constexpr IniSetting kIniSettings[] = {
    {"cbWordProc", "setup", "WordProc", K::Text, nullptr},
    {"eMainMenuURL", "SETUP", "MainMenuURL", K::Text, nullptr},
    {"ePicturesDir", "setup", "PicturesDir", K::FolderChecked, nullptr},
    {"eReportsDir", "setup", "ReportsDir", K::FolderChecked, nullptr},
    {"eReportsDirFirst", "setup", "ReportsDirFirst", K::FolderChecked, nullptr},
    {"eMediaDir", "setup", "MediaDir", K::FolderAsTyped, nullptr},
    {"eButtonsDir", "setup", "ButtonsDir", K::FolderChecked, nullptr},
    {"eWPDir", "setup", "WPDir", K::FolderChecked, nullptr},
    {"eContractPrinting", "ContractPrinting", "DefaultDirectory", K::FolderChecked, nullptr},
    {"eGalPrefClient", "Gallery", "PreferredClient", K::Text, nullptr},
    {"eGalListingsSortOrder", "Gallery", "SortOrderListings", K::Text, nullptr},
    {"eGalSalesSortOrder", "Gallery", "SortOrderSales", K::Text, nullptr},
    {"eGalSalesGoBackMonths", "Gallery", "SalesGoBackMonths", K::Text, nullptr},
    {"cbAutoUpdatePhotos", "Gallery", "AutoUpdatePhotos", K::Bool, nullptr},
    {"eSalesPhotoPrefix", "Gallery", "SalesPhotoPrefix", K::Text, nullptr},
    {"ePhotoGet", "Gallery", "HalventPhotoGet", K::Text, nullptr},
    {"eRECOPhotoGet", "Gallery", "RECOPhotoGet", K::Text, nullptr},
    {"ePropertyStuffPhotoGet", "Gallery", "PropertyStuffPhotoGet", K::Text, nullptr},
    {"eRealENZSubLocation", "Gallery", "RealENZSubLocationPhotoGet", K::Text, nullptr},
    {"rgGalleryImages", "Gallery", "ImagesCollumn", K::Item, nullptr},
    {"seGalleryZoom", "Gallery", "Zoom", K::Integer, nullptr},
    {"eListingReferenceFilter", "Gallery", "ListingReferenceFilter", K::Text, nullptr},
    {"cbSuburbs", "Transfers", "SuburbsAddY", K::Bool, nullptr},
    {"cbDontUpdateBuyers", "Transfers", "DontUpdateContacts", K::Bool, nullptr},
    {"cbVNZSuburbs", "Transfers", "UseControlForVNZ", K::Bool, nullptr},
    {"eVisionPhotoLocation", "Transfers", "VisionPhotoLocation", K::FolderAsTyped, nullptr},
    {"seVisionFields", "Transfers", "VisionFields", K::Integer, nullptr},
    {"seBrackleyDays", "Transfers", "BrackleyDays", K::Integer, nullptr},
    {"eReadInSourceDir", "Transfers", "ReadInDataSource", K::FolderAsTyped, nullptr},
    {"cbOHContacts", "Options", "OHContacts", K::TrueFalse, nullptr},
    {"cbListingsSelectButtonOne", "Options", "ListingSelectButtonOne", K::Text, nullptr},
    {"rgToDoOnStart", "Options", "ToDoOnStart", K::Item, nullptr},
    // The last backup date goes here (deleted when cleared).
    {"eEmailAddress", "Email", "Address", K::EmailAddress, nullptr},
    {"eEmailReplyTo", "Email", "ReplyTo", K::EmailReplyTo, nullptr},
    {"cbEmailSMTP", "Email", "Server", K::EmailServer, nullptr},
    {"seEmailPort", "Email", "Port", K::Integer, nullptr},
    {"cbEmailSecurity", "Email", "Security", K::Text, nullptr},
    {"eEmailUser", "Email", "UserID", K::EmailUser, nullptr},
    {"cbEmailNoNames", "email", "nonames", K::Bool, nullptr},
    {"cbUseOutlookToSend", "email", "UesOutlook", K::Bool, nullptr},
    // The password goes here (only when a new one was typed).
    {"cbEmailCopyToMe", "Email", "CopyToSelf", K::CopyToSelf, nullptr},
    {"cbHelpBalloons", "Setup", "ShowHelpBalloons", K::ShowHelpBalloons, nullptr},
    {"cbEmailVendaraHandle", "Email", "LetVendaraHandle", K::EmailLetVendaraHandle, nullptr},
    {"eLongDateFormat", "setup", "LongDateFormat", K::Text, nullptr},
    {"cbLiveSpell", "ListingEnquiry", "AdvertLiveSpell", K::Bool, nullptr},
    {"cbDisableListingActivity", "ListingEnquiry", "DisableActivity", K::Bool, nullptr},
    {"cbLookupSalePrice", "ListingEnquiry", "DisableLookupSalePrice", K::Bool, nullptr},
    {"eMediaSource", "ListingEnquiry", "MediaSource", K::FolderAsTyped, nullptr},
    {"cbAlterations", "ListingEnquiry", "RecordAlterations", K::Bool, nullptr},
    {"sePropertyStuffRegion_ID", "ListingEnquiry", "PropertyStuffRegion_ID", K::Integer, nullptr},
    {"sePropertyStuffSuburb_ID", "ListingEnquiry", "PropertyStuffSuburb_ID", K::Integer, nullptr},
    {"eRealENZOfficeID", "ListingEnquiry", "RealENZOfficeID", K::Text, nullptr},
    {"eSendMediaTo", "ListingEnquiry", "SendMediaTo", K::FolderAsTyped, nullptr},
    {"eSendToMediaDesc", "ListingEnquiry", "SendMediaToDesc", K::Text, nullptr},
    {"cbQuickConvertRes", "ListingEnquiry", "QuickConvertResolution", K::Item, nullptr},
    {"seLinkCodeLength", "ContactEntry", "LinkCodeLength", K::Integer, nullptr},
    {"cbGenerateContactCodes", "ContactEntry", "GenerateContactCodes", K::Bool, nullptr},
    {"sePDFJpegQuality", "Reports", "PDFJPGQuality", K::Integer, nullptr},
    {"sePDF_DPI", "Reports", "PDFJPG_DPI", K::Integer, nullptr},
    {"cbReportAutoImage", "reports", "AutoRescaleImage", K::Bool, nullptr},
    {"ePresentationDir", "setup", "PresentationDir", K::FolderAsTyped, nullptr},
    {"ePresentationOptions", "setup", "PresentationOptions", K::Text, nullptr},
    {"cbReportPrepareAuto", "reports", "PrepareAutomatically", K::Bool, nullptr},
    {"rgReportImageRendering", "reports", "CorrectAspectImages", K::Item, nullptr},
    {"cbAutoAddWhiteBorders", "reports", "AddWhiteBorders", K::Bool, nullptr},
    {"cbReportScaleToFit", "reports", "ScaleReportToFit", K::Bool, nullptr},
    {"seRealENZPhotos", "RealENZ", "MaxPhotos", K::RealENZMaxPhotos, nullptr},
};

// The section and key of the last backup date, which lie outside the table above: Load reads them
// and Save can delete the key, so both must go by the same names.
const QString kKivoUtil = QStringLiteral("KivoUtil");
const QString kLastBackup = QStringLiteral("LastBackup");

// Latin-1 maps each byte to one character, which suffices for the ASCII names in the table; text
// holding UTF-8 sequences would come out garbled.
QString latin(const char *text) { return QString::fromLatin1(text); }

// The text a key holds when absent: the program's default as it would be stored ("c:\pics1\"
// stays a drive path, so it keeps following the data root), else the editor's own. A default
// that depends on the installation ("{program}", "{data}") is resolved.
QString absentText(const IniSetting &s) {
  // Null for a key the program's own table does not list; only then, or when the entry carries no
  // default, does the editor's default count.
  const IniEntry *entry = FindIniEntry(latin(s.section), latin(s.key));
  // An entry whose default is the empty text still counts as having one, so the result is empty
  // and the editor's default is not consulted.
  if (entry && entry->def)
    return entry->def[0] == '{' ? IniDefault(latin(s.section), latin(s.key)) : latin(entry->def);
  return s.editorDefault ? latin(s.editorDefault) : QString();
}

// Whether an absent key, left as shown, must stay absent: its default belongs to the installation
// (the program or data folder, the installation's defaults file), so storing it would pin this
// workstation to today's value.
bool defaultFollowsInstallation(const IniSetting &s) {
  // Decided by kind before the table is asked, so an absent mail server is treated this way
  // whatever its entry says.
  if (s.kind == K::EmailServer)
    return true;
  const IniEntry *entry = FindIniEntry(latin(s.section), latin(s.key));
  return entry && entry->def && entry->def[0] == '{';
}

// Gives the value in the type its kind is edited in: text, bool or int. Save relies on that, since
// it compares the current value with the one loaded here.
QVariant readSetting(const TKivoIni &ini, const IniSetting &s) {
  const QString section = latin(s.section);
  const QString key = latin(s.key);
  // Tells a key stored with an empty value from an absent one: for text and folders the first
  // stays empty, and only the second shows the default.
  const bool present = ini.valueExists(section, key);
  const QString def = absentText(s);
  switch (s.kind) {
  case K::Text: return present ? ini.readString(section, key) : def;
  // The default goes through toInt, so "1" gives true, while an empty default or a word gives 0
  // and therefore false. A stored value that is not a number falls back to the same default.
  case K::Bool: return ini.readBool(section, key, def.toInt() != 0);
  case K::Integer:
  case K::Item: return ini.readInteger(section, key, def.toInt());
  // Only the word counts here: " true " is trimmed and upper-cased to TRUE and gives true, whereas
  // "1" gives false. Boolean2String writes the matching form.
  case K::TrueFalse: return (present ? ini.readString(section, key) : def).trimmed().toUpper() == QLatin1String("TRUE");
  case K::FolderChecked:
  case K::FolderAsTyped: {
    // As stored; "not set" (a lone separator) as an empty text.
    const QString folder = present ? ini.readString(section, key) : def;
    // AsFolder serves only the test; the text returned is the stored one, so showing a folder does
    // not change its spelling. DirOK turns an empty text back into a lone separator on saving.
    return IsUnsetFolder(AsFolder(folder)) ? QString() : folder;
  }
  // From here on the values come from the getters of the ini object and its e-mail settings, not
  // from the raw key, so the editor shows what those getters give. Save uses the matching setters.
  case K::EmailAddress: return ini.GetEmail().GetAddress();
  case K::EmailReplyTo: return ini.GetEmail().GetReplyTo();
  case K::EmailServer: return ini.GetEmail().GetSmtpServer();
  case K::EmailUser: return ini.GetEmail().GetUserID();
  case K::EmailLetVendaraHandle: return ini.GetEmail().GetLetVendaraHandle();
  case K::CopyToSelf: return ini.GetCopyToSelf();
  case K::ShowHelpBalloons: return ini.GetShowHelpBalloons();
  case K::RealENZMaxPhotos: return ini.GetRealENZMaxPhotos();
  }
  // Reached only by a kind that has no case above; the invalid variant then converts to an empty
  // text, 0 or false.
  return QVariant();
}

}  // namespace ini_settings_model

// A view of the static table, not a copy, so it stays valid for the whole run. Its order is the
// order in which Save writes.
std::span<const IniSetting> IniSettingsCatalogue() { return ini_settings_model::kIniSettings; }

// A linear, case-sensitive search on the control name. The pointer leads into the static table, so
// the caller must not free it; null means the control has no setting.
const IniSetting *FindIniSetting(const QString &control) {
  for (const IniSetting &s : ini_settings_model::kIniSettings)
    if (control == QLatin1String(s.control))
      return &s;
  return nullptr;
}

QString Boolean2String(bool value) { return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

// Blank text is turned away before the path is mapped, so it cannot be taken for some existing
// folder. A plain file of that name gives false as well.
bool FolderExists(const QString &dir) {
  if (dir.trimmed().isEmpty())
    return false;
  return QFileInfo(MapWindowsPath(dir)).isDir();
}

// Completes dir in place with a closing separator, then tells whether it may be stored.
// "/srv/pics" becomes "/srv/pics/", and a path mixing both separators gets "/". Empty text becomes
// "/", which counts as not set and passes without a look at the disk. A folder that is set but not
// found is added to missing, in its completed form, and gives false.
bool DirOK(QString &dir, QStringList &missing) {
  // A drive path typed the Windows way keeps its own separator: "c:\pics1" becomes "c:\pics1\".
  if (dir.isEmpty())
    dir = QStringLiteral("/");
  else if (!dir.endsWith(u'/') && !dir.endsWith(u'\\'))
    dir += dir.contains(u'\\') && !dir.contains(u'/') ? u'\\' : u'/';
  if (IsUnsetFolder(AsFolder(dir)) || FolderExists(dir))
    return true;
  missing << dir;
  return false;
}

// Returns the reason as text for the user, or an empty text when mail can be handed over. It can
// block the calling thread for up to ten seconds while xdg-mime answers.
QString DesktopMailProgramProblem() {
  if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
    return QStringLiteral(
        "The desktop mail program cannot be started: xdg-email (package xdg-utils) is not "
        "installed.");
  // If xdg-mime itself is not installed, handler stays empty and the answer is the same as for no
  // registered mail program.
  const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  QByteArray handler;
  if (!mime.isEmpty()) {
    QProcess query;
    query.start(mime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
    // A query that fails to start, crashes or runs past 10000 ms leaves handler empty. The kill
    // ends one that is still running before the QProcess object goes out of scope.
    if (query.waitForFinished(10000) && query.exitStatus() == QProcess::NormalExit)
      handler = query.readAllStandardOutput().trimmed();
    else
      query.kill();
  }
  if (handler.isEmpty())
    return QStringLiteral("No desktop mail program is set to handle e-mail (mailto) links.");
  return QString();
}

// Replaces the whole state of the model, so edits not yet saved, a typed password among them, are
// dropped.
void IniSettingsModel::Load(const TKivoIni &ini) {
  m_values.clear();
  m_loaded.clear();
  for (const IniSetting &s : ini_settings_model::kIniSettings) {
    const QString name = ini_settings_model::latin(s.control);
    m_values[name] = ini_settings_model::readSetting(ini, s);
    // m_loaded gets an entry only for a key that is absent and whose default follows the
    // installation. Save leaves such a key out of the file while its value still equals this one;
    // every other setting is written whether or not it changed.
    if (!ini.valueExists(ini_settings_model::latin(s.section), ini_settings_model::latin(s.key)) &&
        ini_settings_model::defaultFollowsInstallation(s))
      m_loaded[name] = m_values[name];
  }
  m_lastBackup = ini.readString(ini_settings_model::kKivoUtil, ini_settings_model::kLastBackup);
  // Kept apart from the text because an empty m_lastBackup alone cannot tell a stored key from one
  // that never existed; Save deletes only a stored one.
  m_lastBackupStored = ini.valueExists(ini_settings_model::kKivoUtil, ini_settings_model::kLastBackup);
  // Only whether a password exists is kept; its text does not enter the model.
  m_passwordStored = !ini.readString(QStringLiteral("Email"), QStringLiteral("Password")).isEmpty();
  m_passwordEdited = false;
  m_newPassword.clear();
  m_brandedProposal.clear();
  const QString reports = m_values[QStringLiteral("eReportsDir")].toString();
  // With a reports folder set but no branded one, a subfolder is proposed: "c:\reports" becomes
  // "c:\reports\branded\", and "/data/reports/" becomes "/data/reports/branded/". DirOK is called
  // just to add the separator, so its verdict and its list are dropped. This must follow the loop,
  // which fills both values; coming after m_loaded is recorded, the proposal also counts as a
  // change and Save does not skip it.
  if (m_values[QStringLiteral("eReportsDirFirst")].toString().isEmpty() && !reports.isEmpty()) {
    QString withSeparator = reports;
    QStringList ignored;
    DirOK(withSeparator, ignored);
    m_brandedProposal =
        withSeparator + (withSeparator.endsWith(u'\\') ? QStringLiteral("branded\\") : QStringLiteral("branded/"));
    m_values[QStringLiteral("eReportsDirFirst")] = m_brandedProposal;
  }
}

// An unknown control, or any control before the first Load or setValue, gives an invalid variant.
QVariant IniSettingsModel::value(const QString &control) const {
  const auto it = m_values.find(control);
  return it == m_values.end() ? QVariant() : it->second;
}

// Converts to the type of the setting's kind, so a value changed and then changed back compares
// equal to the loaded one in Save. Text that is not a number becomes 0 for the integer kinds.
// Names outside the table are ignored.
void IniSettingsModel::setValue(const QString &control, const QVariant &value) {
  const IniSetting *s = FindIniSetting(control);
  if (!s)
    return;
  switch (s->kind) {
  case IniSettingKind::Integer:
  case IniSettingKind::Item:
  case IniSettingKind::RealENZMaxPhotos: m_values[control] = value.toInt(); break;
  case IniSettingKind::Bool:
  case IniSettingKind::TrueFalse:
  case IniSettingKind::EmailLetVendaraHandle:
  case IniSettingKind::CopyToSelf:
  case IniSettingKind::ShowHelpBalloons: m_values[control] = value.toBool(); break;
  default: m_values[control] = value.toString();
  }
}

// The flag, not the text, marks the change: an empty password set here is still passed on by Save,
// while an untouched one is left as stored.
void IniSettingsModel::SetNewPassword(const QString &password) {
  m_newPassword = password;
  m_passwordEdited = true;
}

// Writes the settings to the file and returns the checked folders that do not exist. The model
// itself stays unchanged, so a second Save without a Load in between passes a newly typed password
// on again.
QStringList IniSettingsModel::Save(TKivoIni &ini) const {
  const QString branded = value(QStringLiteral("eReportsDirFirst")).toString();
  // Only the proposal made by Load is created, and only if the user left it as it was; a folder
  // typed by hand is not. It has to happen before the loop, where DirOK looks for the folder. If
  // creation fails, the folder ends up in missing and its key is not written.
  if (!m_brandedProposal.isEmpty() && branded == m_brandedProposal && !QDir().mkpath(MapWindowsPath(branded)))
    qWarning("Cannot create the branded reports folder %s", qPrintable(branded));

  // One rewrite of the file for all keys: no other program sees half of them.
  const bool wasAutoFlush = ini.autoFlush();
  ini.setAutoFlush(false);
  QStringList missing;
  TIniSettingsEmail &email = ini.GetEmail();
  for (const IniSetting &s : ini_settings_model::kIniSettings) {
    const QString section = ini_settings_model::latin(s.section);
    const QString key = ini_settings_model::latin(s.key);
    const QVariant v = value(ini_settings_model::latin(s.control));
    const auto loaded = m_loaded.find(ini_settings_model::latin(s.control));
    if (loaded != m_loaded.end() && loaded->second == v)
      continue;  // absent, unchanged, and its default follows the installation
    switch (s.kind) {
    case IniSettingKind::Text:
    case IniSettingKind::FolderAsTyped: ini.writeString(section, key, v.toString()); break;
    case IniSettingKind::Bool: ini.writeBool(section, key, v.toBool()); break;
    case IniSettingKind::Integer:
    case IniSettingKind::Item: ini.writeInteger(section, key, v.toInt()); break;
    case IniSettingKind::TrueFalse: ini.writeString(section, key, Boolean2String(v.toBool())); break;
    case IniSettingKind::FolderChecked: {
      QString dir = v.toString();
      // A folder that is not found leaves its key as it stands in the file; one that passes is
      // stored with the separator DirOK added.
      if (DirOK(dir, missing))
        ini.writeString(section, key, dir);
      break;
    }
    case IniSettingKind::EmailAddress:
      // The date is handled in this case to keep its place just before the e-mail address. The key
      // goes only if Load found it and the text is now empty; a date that is still there is not
      // rewritten.
      if (m_lastBackupStored && m_lastBackup.isEmpty())
        ini.deleteKey(ini_settings_model::kKivoUtil, ini_settings_model::kLastBackup);
      email.SetAddress(v.toString());
      break;
    case IniSettingKind::EmailReplyTo: email.SetReplyTo(v.toString()); break;
    case IniSettingKind::EmailServer: email.SetSmtpServer(v.toString()); break;
    case IniSettingKind::EmailUser: email.SetUserID(v.toString()); break;
    case IniSettingKind::CopyToSelf:
      // Written here to keep the password's place just before the copy-to-self setting.
      if (m_passwordEdited)
        email.SetPassword(m_newPassword);
      ini.SetCopyToSelf(v.toBool());
      break;
    case IniSettingKind::ShowHelpBalloons: ini.SetShowHelpBalloons(v.toBool()); break;
    case IniSettingKind::EmailLetVendaraHandle: email.SetLetVendaraHandle(v.toBool()); break;
    case IniSettingKind::RealENZMaxPhotos: ini.SetRealENZMaxPhotos(v.toInt()); break;
    }
  }
  // Must come before the old mode is restored: this call replays the deferred changes on the
  // current file and is the one that reports failure.
  const bool written = ini.updateFile();
  // Restored before the check below, so the caller gets its own mode back even when the exception
  // is thrown.
  ini.setAutoFlush(wasAutoFlush);
  if (!written)
    throw SettingsError("Cannot write " + ini.fileName().toStdString() + ": " + ini.lastError().toStdString());
  // Not a failure: the remaining settings are in the file by now, and the caller can show these
  // folders with MissingFoldersMessage.
  return missing;
}

// Puts one folder on each line below the heading. An empty list still gives the heading, so the
// caller has to test for that first.
QString MissingFoldersMessage(const QStringList &missing) {
  return QStringLiteral(
             "The Following Directoires could not be found, this may prevent Vendara from working "
             "correctly\n") +
         missing.join(u'\n');
}

}  // namespace kivo
