// "Select Template": the templates of one target (listing, contact or sale), by description.
//
//   const QString code = SelectTemplate("L");   // empty: none chosen (Cancel or "Edit")
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

namespace Ui {
class TfSelectTaskTemplate;
}

namespace kivo {

class DataSource;
class DatasetModel;

class TfSelectTaskTemplate : public QDialog {
  Q_OBJECT
public:
  explicit TfSelectTaskTemplate(QWidget *parent = nullptr);
  ~TfSelectTaskTemplate() override;

  enum class Choice { Cancelled, Chosen, Edit };
  // Lists the headers of that target.
  Choice Execute(const QString &target);
  // The ShortCode chosen by the last Execute; empty unless Chosen.
  const QString &ChosenCode() const { return m_code; }

private:
  std::unique_ptr<Ui::TfSelectTaskTemplate> ui;
  std::unique_ptr<DataSource> m_source;
  DatasetModel *m_model = nullptr;
  Choice m_choice = Choice::Cancelled;
  QString m_code;
};

extern QPointer<TfSelectTaskTemplate> fSelectTaskTemplate;

// The ShortCode of the template chosen for the target; empty on Cancel, and on "Edit", which
// then opens "Maintain Task Templates". The header filter is removed in every case.
QString SelectTemplate(const QString &target);

}  // namespace kivo
