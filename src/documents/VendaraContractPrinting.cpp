// "Contract Printing" over the listing of the report selection.
#include "documents/VendaraContractPrinting.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/ShippedFiles.h"
#include "data/documents/RptDS.h"
#include "documents/ContractPageView.h"
#include "documents/Reports.h"
#include "services/ContactScreens.h"
#include "ui/ContLkup.h"
#include "ui/NewContactLookup.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <stdexcept>

namespace kivo {

namespace VendaraContractPrinting_ {

const QString kSection = QStringLiteral("ContractPrinting");
const QString kKey = QStringLiteral("DefaultDirectory");

}  // namespace VendaraContractPrinting_

// Both folders are joined to names as they stand, so they must end with a separator. The result
// lists copied files relative to the contract folder, such as "Templates/Lease.wpf".
QStringList PrepareDefaultContractFolder(const QString &contractDir) {
  QStringList copied;
  // An existing folder, even an empty one, is left as it is, so templates a user removed do not
  // come back.
  if (QFileInfo::exists(contractDir))
    return copied;
  const QString share = ShippedDataFolder();
  if (share.isEmpty() || !QFileInfo::exists(share + QStringLiteral("ContractPrinting")))
    return copied;
  for (const char *sub : {"Templates/", "Clauses/"}) {
    const QString from = share + QStringLiteral("ContractPrinting/") + QLatin1String(sub);
    for (const QString &name : CopyMissingShippedFiles(from, contractDir + QLatin1String(sub)))
      copied << QLatin1String(sub) + name;
  }
  // Nothing is shipped for this one, so it is only created, along with any missing parent folders.
  QDir().mkpath(contractDir + QStringLiteral("SavedContracts"));
  return copied;
}

TfVendaraContract::TfVendaraContract(QWidget *parent) : TfContract(parent) {
  setObjectName(QStringLiteral("fVendaraContract"));
  setWindowTitle(tr("Contract Printing"));
  m_editAllowed = true;
  m_fillOnNew = true;
  PickPurchaser = [] {
    // Looked up at each call, so a ContactLookUp made after this form is still used; without one
    // the new-contact look-up is shown.
    return ContactLookUp ? ContactLookUp->LookupContact(nullptr, QStringLiteral("Code")) : ShowNewContactLookup();
  };

  LoadMenu()->addSeparator();
  addAction(LoadMenu(), QStringLiteral("miMaintainSolicitors"), tr("Maintain Solicitors"),
            [this] { MaintainSolicitorsClick(); });
  addAction(LoadMenu(), QStringLiteral("miPurchaser"), tr("Purchaser"), [this] { PurchaserClick(); });

  // A new office has no contract folder yet: the default one is made with the shipped sample.
  const QString folder = GetContractDir();
  // The folder is made only when the setting is missing or blank. One that was named but does not
  // exist is not created and leads to the message below.
  if (!kivoIni().valueExists(VendaraContractPrinting_::kSection, VendaraContractPrinting_::kKey) ||
      kivoIni().readString(VendaraContractPrinting_::kSection, VendaraContractPrinting_::kKey).trimmed().isEmpty()) {
    try {
      PrepareDefaultContractFolder(folder);
    } catch (const std::runtime_error &e) {
      // The form still opens after this, and the folder test that follows runs as well.
      messageDlg(QString::fromStdString(e.what()), MsgType::Error, Ok, windowTitle());
    }
  }
  if (!QFileInfo(folder).isDir())
    messageDlg(tr("Vendara could not find the directory which the Contract Printing Templates reside") +
                   QLatin1Char('\n') + QDir::toNativeSeparators(folder),
               MsgType::Information, Ok, windowTitle());

  const QString mapFile = ContractFieldMapFile();
  // Both ways of failing, no map file found or one that does not load, end in the same message,
  // and the form opens regardless.
  QString error;
  if (mapFile.isEmpty())
    error = tr("Cannot open file \"%1\". No such file or directory").arg(QString::fromLatin1(kContractFieldMapName));
  else
    m_fieldMap = LoadContractFieldMap(mapFile, &error);
  if (!error.isEmpty())
    messageDlg(error, MsgType::Error, Ok, windowTitle());
}

TfVendaraContract::~TfVendaraContract() = default;

QString TfVendaraContract::GetContractDir() {
  // A folder that counts as unset falls back to the setting's built-in default, so callers need no
  // check of their own.
  const QString folder =
      kivoIni().ReadCataloguedFolder(VendaraContractPrinting_::kSection, VendaraContractPrinting_::kKey);
  return IsUnsetFolder(folder) ? IniDefault(VendaraContractPrinting_::kSection, VendaraContractPrinting_::kKey)
                               : folder;
}

TContractFill &TfVendaraContract::fill() {
  // The report module must exist first, since TContractFill is built on a reference to it. The
  // field map must be loaded by then too, which the constructor does. One filler is kept, so its
  // problems stay until reportProblems shows them.
  if (!ReportDS())
    Create_ReportDS();
  if (!m_fill)
    m_fill = std::make_unique<TContractFill>(*ReportDS(), m_fieldMap);
  return *m_fill;
}

void TfVendaraContract::reportProblems() {
  // Tests m_fill and not fill(), so asking for problems does not create a filler.
  if (!m_fill || m_fill->Problems().isEmpty())
    return;
  messageDlg(m_fill->ProblemsMessage(), MsgType::Warning, Ok, windowTitle());
  // Cleared once shown, so the next fill reports only its own problems.
  m_fill->ClearProblems();
}

void TfVendaraContract::AfterLoad(bool isTemplate, bool edit) {
  // Only a new contract made from a template is filled. A saved contract keeps its text, and a
  // template opened for editing keeps its blanks.
  if (!isTemplate || edit || !m_fillOnNew)
    return;
  fill().FillNewContract(Form());
  // What the listing put in is not saved yet.
  SetModified(true);
  reportProblems();
}

void TfVendaraContract::LoadSolicitorBlock(const QString &blockName, const QString &linkCode) {
  fill().FillSolicitorBlock(Form(), blockName, linkCode);
  reportProblems();
}

void TfVendaraContract::PurchaserClick() {
  // Tested before the look-up opens, so the user is not asked for a purchaser when there is no
  // contract to put one in.
  if (Form().pages.isEmpty() || !PickPurchaser)
    return;
  const int code = PickPurchaser();
  // Zero means no contact was picked.
  if (code == 0)
    return;
  // Text still being typed is put into the form before FillPurchaser works on it.
  View()->CommitTextEdit();
  // The view is redrawn and the contract marked as changed only when the fill returns true;
  // problems are reported either way.
  if (fill().FillPurchaser(Form(), code)) {
    View()->Refresh();
    SetModified(true);
  }
  reportProblems();
}

void TfVendaraContract::MaintainSolicitorsClick() { contactScreens().ShowMaintSPSol(QStringLiteral("SOL"), QString()); }

void ShowVendaraContractPrinting() {
  TfVendaraContract form;
  form.exec();
}

}  // namespace kivo

#include "moc_VendaraContractPrinting.cpp"
