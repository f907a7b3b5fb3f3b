// The listing picker.
#include "ui/ListLkup.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "ui/UsefulUi.h"

#include "ui_r_lookup_frm.h"

namespace kivo {

// Lets the user pick one listing from a list whose search field and status filter come from two
// combo boxes. A change in either combo goes through requery, which builds the matching source and
// reopens the list only when something differs, and then through FindMatch. ShowListingLookup
// drives a whole use: it takes the kept form, gets the key from Lookup and only then calls
// AfterUse, which may close the list so that the next showing reads it afresh.
QPointer<TListLookup> fListLookup;

TListLookup::TListLookup(QWidget *parent) : TRLookUp(parent), list_(new db::WindowedList(QStringLiteral("KIVO"))) {
  setWindowTitle(QStringLiteral("ListLookup"));
  ui->lOrderBy->setText(QStringLiteral("Show"));
  ui->cbSearchOn->addItems({QStringLiteral("Street"), QStringLiteral("Vendor"), QStringLiteral("Ref - Listing Code")});
  ui->cbOrderBy->addItems({QStringLiteral("All"), QStringLiteral("Available"), QStringLiteral("Sold"),
                           QStringLiteral("Withdrawn"), QStringLiteral("Prospect"), QStringLiteral("Prospect Prefix")});
  SetList(list_.get(),
          {QStringLiteral("Ref"), QStringLiteral("St_No"), QStringLiteral("Street"), QStringLiteral("Surname"),
           QStringLiteral("Status"), QStringLiteral("ListBy")},
          {QStringLiteral("Ref"), QStringLiteral("St No"), QStringLiteral("Street"), QStringLiteral("Vendor"),
           QStringLiteral("Status"), QStringLiteral("ListBy")});
  // An exception must not leave a Qt slot, so a failed read ends here as a message.
  auto changed = [this] {
    try {
      requery(false);
      FindMatch();
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    }
  };
  // Connected after the combos are filled: adding the first item moves the index from -1 to 0,
  // which would otherwise run a query during construction.
  connect(ui->cbSearchOn, &QComboBox::currentIndexChanged, this, changed);
  connect(ui->cbOrderBy, &QComboBox::currentIndexChanged, this, changed);
  connect(ui->bbRefresh, &QPushButton::clicked, this, [this] {
    try {
      requery(true);
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    }
  });
  FormCreate();  // the geometry kept under this caption
}

// list_ is destroyed before the base class destructor runs, so the grid has to let go of it here.
TListLookup::~TListLookup() { ReleaseGrid(); }

// The enum value is used as the row number, so the items added in the constructor must stay in the
// enum's order.
void TListLookup::SetSearchOn(ListingSearchOn searchOn) { ui->cbSearchOn->setCurrentIndex(int(searchOn)); }

void TListLookup::SetShow(ListingShow show) { ui->cbOrderBy->setCurrentIndex(int(show)); }

QString TListLookup::SearchField() const { return ListingSearchField(ListingSearchOn(ui->cbSearchOn->currentIndex())); }

void TListLookup::requery(bool force) {
  const auto show = ListingShow(qMax(0, ui->cbOrderBy->currentIndex()));
  const LookupListSource source =
      ListingLookupSource(ListingSearchOn(qMax(0, ui->cbSearchOn->currentIndex())), show,
                          show == ListingShow::ProspectPrefix ? ReadProspectPrefix() : QString());
  // A closed list fails the isActive test and so is read again even when its source is unchanged.
  if (!force && list_->isActive() && source.where == lastWhere_ && source.params == lastParams_ &&
      source.orderKeys == lastOrder_)
    return;
  SetLookupListSource(*list_, source);
  list_->open();
  // Remembered only after open succeeds, so a failed read is never recorded as the loaded source.
  lastWhere_ = source.where;
  lastParams_ = source.params;
  lastOrder_ = source.orderKeys;
}

void TListLookup::PrepareList() {
  ui->cbAutoRefresh->setChecked(kivoIni().GetAutoRefreshLookupLists());
  requery(false);
  FindMatch();
}

bool TListLookup::AutoRefresh() const { return ui->cbAutoRefresh->isChecked(); }

void TListLookup::AfterUse() {
  if (AutoRefresh())
    list_->close();
}

// Accept and reject both end in done, so the tick is saved on Cancel as well.
void TListLookup::done(int result) {
  kivoIni().SetAutoRefreshLookupLists(ui->cbAutoRefresh->isChecked());
  TRLookUp::done(result);
}

int ShowListingLookup(db::Dataset *table, const QString &keyField) {
  TListLookup *form = CheckAndCreateForm(fListLookup);
  const int key = form->Lookup(table, keyField);
  form->AfterUse();
  return key;
}

}  // namespace kivo

#include "moc_ListLkup.cpp"
