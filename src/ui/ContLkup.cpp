// The older contact lookup.
#include "ui/ContLkup.h"

#include "common/Dialogs.h"
#include "ui/NewContactLookup.h"

#include "ui_r_lookup_frm.h"

namespace kivo {

// Looks up a contact in a list read by a query this form owns. The public lookups differ in the
// status or salesperson they hand to lookupWith, which holds them while the inherited Lookup runs.
// PrepareList builds the SQL from them and the chosen search field, reopens the query and finds
// the match.
QPointer<TContactLookUp> ContactLookUp;

TContactLookUp::TContactLookUp(QWidget *parent) : TRLookUp(parent), list_(new db::Query(QStringLiteral("KIVO"))) {
  setWindowTitle(QStringLiteral("ContactLookUp"));
  // An entry's index is cast to ContactSearchOn, so this order must agree with that enum.
  ui->cbSearchOn->addItems({QStringLiteral("Surname"), QStringLiteral("Kivora Code"), QStringLiteral("Greeting"),
                            QStringLiteral("Phone (First)"), QStringLiteral("Phone (Second)"),
                            QStringLiteral("Phone (Third)")});
  ui->lOrderBy->hide();
  ui->cbOrderBy->hide();
  ui->cbAutoRefresh->hide();
  ui->bbRefresh->setText(QStringLiteral("Rebuild List"));
  SetList(list_.get(), {QStringLiteral("Surname"), QStringLiteral("Tit_Init"), QStringLiteral("Greeting"),
                        QStringLiteral("LinkCode"), QStringLiteral("Status"), QStringLiteral("Ph1"),
                        QStringLiteral("Ph2"), QStringLiteral("Ph3")});
  // Qt slots must not let exceptions escape into the event loop, so a failed read ends in a
  // message.
  auto reread = [this] {
    try {
      PrepareList();
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    }
  };
  // Connected after the entries are added, since adding the first one changes the index and would
  // start a read.
  connect(ui->cbSearchOn, &QComboBox::currentIndexChanged, this, reread);
  connect(ui->bbRefresh, &QPushButton::clicked, this, reread);
  FormCreate();  // the geometry kept under this caption
}

// list_ is destroyed right after this body, so the grid is released while the query still exists.
TContactLookUp::~TContactLookUp() { ReleaseGrid(); }

QString TContactLookUp::SearchField() const {
  // With nothing selected the index is -1, which qMax turns into the first entry.
  return ContactSearchField(ContactSearchOn(qMax(0, ui->cbSearchOn->currentIndex())));
}

void TContactLookUp::PrepareList() {
  const LookupSql sql =
      OldContactLookupSql(ContactSearchOn(qMax(0, ui->cbSearchOn->currentIndex())), status_, sper_, ActingSperCode(),
                          status_.isEmpty() ? std::nullopt : std::optional(ContactStatusesHolding(status_)));
  list_->close();
  list_->setSql(sql.sql);
  for (auto it = sql.params.cbegin(); it != sql.params.cend(); ++it)
    list_->setParam(it.key(), it.value());
  list_->open();
  FindMatch();
}

int TContactLookUp::lookupWith(db::Dataset *table, const QString &keyField, const QString &status,
                               const QString &sper) {
  status_ = status;
  sper_ = sper;
  // Clears both filters even when Lookup throws, so they do not carry over into a later read.
  struct Reset {
    TContactLookUp *self;
    ~Reset() { self->status_.clear(), self->sper_.clear(); }
  } reset{this};
  return Lookup(table, keyField);
}

int TContactLookUp::LookupContact(db::Dataset *table, const QString &keyField) {
  return lookupWith(table, keyField, QString(), QString());
}

int TContactLookUp::LookupContactByStatus(db::Dataset *table, const QString &keyField, const QString &status) {
  return lookupWith(table, keyField, status, QString());
}

int TContactLookUp::LookupContactOfSalesperson(db::Dataset *table, const QString &keyField, const QString &sper) {
  return lookupWith(table, keyField, QString(), sper);
}

}  // namespace kivo

#include "moc_ContLkup.cpp"
