// The field chooser of the selection exports: datasets and their fields in a tree, the chosen
// fields in export order, templates, the target and the three flags.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>

#include <memory>

namespace Ui {
class TfUpdateContactsExport;
}

namespace kivo {

namespace db {
class Dataset;
}

struct ExportChoice {
  int target = -2;  // 0 CSV, 1 Pilot-DB, 2 MobileDB, 3 SmartMedia; -2 cancelled
  QStringList fieldNames;
  bool includeHeaders = true;
  bool quoteEvery = false;
  bool stripCommas = true;
};

class TfUpdateContactsExport : public QDialog {
  Q_OBJECT
public:
  // `datasets`: the component name and dataset of each offered dataset; `templates`: each a
  // comma text of the template's name and its field names (none: the panel is hidden).
  TfUpdateContactsExport(const QList<QPair<QString, db::Dataset *>> &datasets, const QStringList &templates,
                         QWidget *parent = nullptr);
  ~TfUpdateContactsExport() override;

  QStringList SelectedFields() const;
  void SetSelectedFields(const QStringList &names);
  // Replaces the selection with the template of that name (any case); "smartmedia" also ticks
  // "Quote Every Field". False when there is none.
  bool ApplyTemplate(const QString &name);
  ExportChoice Choice() const;

  // The field-list file: one name a line, in order.
  bool SaveFieldList(const QString &file) const;
  bool LoadFieldList(const QString &file);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void addField(const QString &name);
  void addAllOfSelected();
  void updateButtons();

  std::unique_ptr<Ui::TfUpdateContactsExport> ui;
  QList<QStringList> m_templates;
};

// Shows the chooser (created for the call) and answers the target, or -2 when cancelled.
int ShowExportDataSets(const QList<QPair<QString, db::Dataset *>> &datasets, const QStringList &templates,
                       ExportChoice &choice);

}  // namespace kivo
