// TCodeList: an edit bound to a field holding a comma list of short codes, with a button at its
// right end that opens the "Choices Dialog" over the code list.
//
//   auto *dbeTypes = new TCodeList(form);
//   dbeTypes->setGroupID("CONTTYPE");
//   dbeTypes->setShowGroups(true);
//   dbeTypes->setDataSource(&src, "TypeID");
//   dbeTypes->button()->click();          // what the user does: the dialog runs modally
//
// The button sits inside the edit's right end (the text stops before it), so it is seen wherever
// the edit is. A changed choice puts the record into edit and sets the field; a cancelled or
// unchanged one leaves the record alone.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

namespace kivo {

class DataSource;

class TCodeList : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QString GroupID READ GroupID WRITE setGroupID)
  Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
  Q_PROPERTY(bool ShowGroups READ ShowGroups WRITE setShowGroups)
  Q_PROPERTY(bool ShowImages READ ShowImages WRITE setShowImages)
public:
  explicit TCodeList(QWidget *parent = nullptr);
  ~TCodeList() override;

  void setDataSource(DataSource *source, const QString &dataField);
  DataSource *dataSource() const { return m_source; }
  const QString &dataField() const { return m_field; }

  const QString &GroupID() const { return m_groupId; }
  void setGroupID(const QString &typeId) { m_groupId = typeId; }
  const QString &Caption() const { return m_caption; }
  void setCaption(const QString &caption) { m_caption = caption; }
  bool ShowGroups() const { return m_showGroups; }
  void setShowGroups(bool on) { m_showGroups = on; }
  bool ShowImages() const { return m_showImages; }
  void setShowImages(bool on) { m_showImages = on; }

  QToolButton *button() const { return m_button; }
  // Runs the dialog as the button does. True when the field received a new list.
  bool choose();

  QSize minimumSizeHint() const override;

protected:
  bool event(QEvent *event) override;

private:
  void placeButton();

  QPointer<DataSource> m_source;
  QString m_field;
  QString m_groupId;
  QString m_caption;
  bool m_showGroups = false;
  bool m_showImages = false;
  QPointer<QToolButton> m_button;
};

}  // namespace kivo
