// "Agent Transfer Translation": other systems' agent names and this office's salesperson codes
// (AGENTCODETRANSLATION), edited in a grid; the listing transfers translate through it.
//
//   CreateAgentXferXlation();
//   const QString sper = TranslateAgentCode(AgentXferXlation, name);   // "" until the office fills it in
//   ShowAgentXferXlation();   // modal; a pending row is asked about on close
#pragma once

#include "db/Table.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

namespace Ui {
class TfAgentXferXlation;
}

namespace kivo {

class DataSource;

class TfAgentXferXlation : public QDialog {
  Q_OBJECT
public:
  explicit TfAgentXferXlation(QWidget *parent = nullptr);
  ~TfAgentXferXlation() override;
  db::Table &tAgentXlation() { return m_table; }

private:
  void step(const std::function<void()> &move);
  std::unique_ptr<Ui::TfAgentXferXlation> ui;
  db::Table m_table{QStringLiteral("AGENTCODETRANSLATION")};
  DataSource *m_source = nullptr;
};

extern QPointer<TfAgentXferXlation> AgentXferXlation;

// Makes the form into AgentXferXlation when there is none.
void CreateAgentXferXlation();
// The salesperson code of an outside agent name (any case); an unknown name is added with no code.
QString TranslateAgentCode(TfAgentXferXlation *form, const QString &externalName);
void ShowAgentXferXlation();

}  // namespace kivo
