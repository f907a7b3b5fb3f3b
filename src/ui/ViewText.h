// "Vew Text File": a read-only text window for logs and reports of trouble.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfVewTextFile;
}

namespace kivo {

class TfVewTextFile : public QDialog {
  Q_OBJECT
public:
  explicit TfVewTextFile(QWidget *parent = nullptr);
  ~TfVewTextFile() override;

  void SetText(const QString &text);
  QString Text() const;

private:
  std::unique_ptr<Ui::TfVewTextFile> ui;
};

// A new viewer with `text` as its contents, shown modally (returns when closed; the result is then
// null) or not (returns the open window). The window frees itself when closed.
// With a parent it belongs to that window (in front of it, and usable while it is modal).
TfVewTextFile *ViewTextString(const QString &text, bool modal, QWidget *parent = nullptr);

}  // namespace kivo
