// "Synchro Server Options": one synchronisation server's address, filters, password, what is read
// in by default, the sales suburb filter and whether the connection is encrypted.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

namespace Ui {
class TfSynchroServerOptions;
}

namespace kivo {

class TSynchroINI;

// "Use Encryption" means TLS: the server's certificate must chain to an authority the system
// trusts, or match the fingerprint accepted at the first connection (shown here; "Forget
// Certificate" lets the next connection ask again, for an office that replaced its certificate).
// Unticked, the dialog says that the password and the data travel unencrypted.
class TfSynchroServerOptions : public QDialog {
  Q_OBJECT
public:
  explicit TfSynchroServerOptions(QWidget *parent = nullptr);
  ~TfSynchroServerOptions() override;

  // Loads the server, shows the dialog modally and saves on OK (true); Cancel saves nothing.
  bool EditServer(TSynchroINI &ini, const QString &serverName);

private:
  void updateIdle();
  void load(TSynchroINI &ini, const QString &serverName);
  void save(TSynchroINI &ini, const QString &serverName);
  int suburbIndex() const;

  std::unique_ptr<Ui::TfSynchroServerOptions> ui;
  QString m_certificate;
};

extern QPointer<TfSynchroServerOptions> fSynchroServerOptions;

}  // namespace kivo
