// "Contract Printing": the contract window over the listing the Listing Enquiry put into the report
// selection. Its contract folder comes from the settings, a template opened for completion is
// filled from the listing through the field map, and the Load menu fills the solicitors and the
// purchaser.
#pragma once

#include "contractform/ContractFill.h"
#include "documents/ContractBaseForm.h"

#include <QStringList>

#include <memory>

namespace kivo {

class TfVendaraContract : public TfContract {
  Q_OBJECT
public:
  explicit TfVendaraContract(QWidget *parent = nullptr);
  ~TfVendaraContract() override;

  // [ContractPrinting] DefaultDirectory, read anew each time.
  QString GetContractDir() override;

  const QStringList &FieldMap() const { return m_fieldMap; }
  bool FillOnNew() const { return m_fillOnNew; }

  // Picks the purchaser (a contact code, 0 when cancelled); by default the contact lookup.
  std::function<int()> PickPurchaser;

  void PurchaserClick();
  void MaintainSolicitorsClick();

protected:
  void AfterLoad(bool isTemplate, bool edit) override;
  void LoadSolicitorBlock(const QString &blockName, const QString &linkCode) override;

private:
  TContractFill &fill();
  void reportProblems();

  QStringList m_fieldMap;
  bool m_fillOnNew = true;
  std::unique_ptr<TContractFill> m_fill;
};

// The folder contract printing uses when the settings name none: "ContractPrinting" under the
// data root. When it does not exist yet it is made with the shipped sample template and clauses,
// so a new office can try the feature; returns what was copied.
QStringList PrepareDefaultContractFolder(const QString &contractDir);

}  // namespace kivo
