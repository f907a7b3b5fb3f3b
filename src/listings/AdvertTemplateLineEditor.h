// "Advert Template Line Editor": one template line's text.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfAdvertTemplateLineEditor;
}

namespace kivo {

class TfAdvertTemplateLineEditor : public QDialog {
  Q_OBJECT
public:
  explicit TfAdvertTemplateLineEditor(QWidget *parent = nullptr);
  ~TfAdvertTemplateLineEditor() override;
  // Shows `text` for editing; true with the edited text on OK.
  bool Edit(QString &text);

protected:
  void showEvent(QShowEvent *event) override;

private:
  std::unique_ptr<Ui::TfAdvertTemplateLineEditor> ui;
};

bool ShowEditAdvertTemplateLine(QString &text);

}  // namespace kivo
