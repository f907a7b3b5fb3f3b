// "Include Listing References": the reference patterns a Gallery page keeps ("LH*": every
// reference beginning with LH; "*" is the only wildcard).
//
//   if (ShowListingPrefixSelector(sel.ListingRefPatterns))
//     refresh();
//
// Patterns are stored upper-cased, each once; an empty answer adds nothing.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TfListingPrefixSelector;
}

namespace kivo {

class TfListingPrefixSelector : public QDialog {
  Q_OBJECT
public:
  explicit TfListingPrefixSelector(QWidget *parent = nullptr);
  ~TfListingPrefixSelector() override;

  void setPatterns(const QStringList &patterns);
  QStringList patterns() const;
  void AddClick();
  void DeleteClick();

private:
  std::unique_ptr<Ui::TfListingPrefixSelector> ui;
};

// True on OK (and "All / Clear Selection"), the patterns then replaced by the box's.
bool ShowListingPrefixSelector(QStringList &patterns);

}  // namespace kivo
