// "TXT Gateway": how TXT messages leave the office ([TXT] of "kivo.ini"): e-mail to SMS or a web
// gateway, with its credential typed unseen and kept in the keyring.
#pragma once

#include "mail/TxtGateway.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfTxtGateway;
}

namespace kivo {

class TfTxtGateway : public QDialog {
  Q_OBJECT
public:
  explicit TfTxtGateway(QWidget *parent = nullptr);
  ~TfTxtGateway() override;

  void Load(const txt::GatewaySettings &settings);
  txt::GatewaySettings Settings() const;

private:
  void showKind();
  // OK: settings that cannot send are explained and the dialog stays.
  void tryAccept();

  std::unique_ptr<Ui::TfTxtGateway> ui;
};

// Shows the gateway settings; on OK they are saved. True on OK.
bool ShowTxtGateway();

}  // namespace kivo
