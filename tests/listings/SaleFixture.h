// The listing module over a fresh data folder for the sale forms, with the kept forms freed after
// each test (they hold lists of the test's own database) and a way to read the SALES rows back.
#pragma once

#include "data/ListDataFixture.h"

#include "WhenShown.h"

#include "data/listings/ListEnqDS.h"
#include "listings/ListingSold.h"
#include "listings/SaleLookup.h"
#include "ui/ContLkup.h"

#include "db/Table.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace kivo::test {

class SaleTest : public ListDataTest {
protected:
  void TearDown() override {
    FreeListingSold();
    FreeSaleLookup();
    delete ContactLookUp.data();
    FreeListingEnquiryDataModule();
    ListDataTest::TearDown();
  }

  // Listing Enquiry's module, created once the data is in place.
  static T__dmListingEnquiry &dm() { return CreateListingEnquiryDataModule(); }

  // Listing Enquiry on the standard listing 100, put into edit with its status set to sold.
  void sellStandardListing() {
    addStandardListing();
    db::Table &l = dm().Listings;
    ASSERT_TRUE(l.locate("Code", 100));
    dm().EditListing();
    ASSERT_EQ(l.state(), db::DatasetState::Edit);
    l.field("Status").setAsString("S");
  }

  // Every SALES row, in Code order, as name/value maps of the fields asked for.
  static QList<QVariantMap> salesRows(const QStringList &fields) {
    db::Table t("SALES");
    t.open();
    QList<QVariantMap> out;
    for (t.first(); !t.eof(); t.next()) {
      QVariantMap row;
      for (const QString &f : fields)
        row[f] = t.field(f).value();
      out << row;
    }
    return out;
  }

  // Any message no test expects (an error from a post, a refused answer) fails the test; a test
  // expecting one installs its own script over this one.
  ScriptedDialogs unexpectedPrompts;

public:
  // Widgets of a form by name (a test failure when missing).
  template <class W>
  static QLineEdit *edit(W *form, const char *name) {
    auto *e = form->template findChild<QLineEdit *>(QString::fromLatin1(name));
    EXPECT_NE(e, nullptr) << name;
    return e;
  }
  template <class W>
  static QAbstractButton *button(W *form, const char *name) {
    auto *b = form->template findChild<QAbstractButton *>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
};

}  // namespace kivo::test
