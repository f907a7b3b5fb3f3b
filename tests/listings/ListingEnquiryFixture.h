// Listing Enquiry on a fresh data folder: three listings of the list prefix and a foreign one,
// their properties and vendors, the form's hand-overs replaced by recording stand-ins and
// dialogs answered by script.
#pragma once

#include "data/DataFixture.h"

#include "data/listings/ListEnqDS.h"
#include "db/Query.h"
#include "listings/listenq.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <QTemporaryDir>

#include <memory>

namespace kivo::test {

class ListingEnquiryTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(pictures.isValid());
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), pictures.path() + QLatin1Char('/'));
    TPermission &p = fixedPermission(QStringLiteral("KH"));
    p.LastTransfer = QDateTime(QDate(2024, 3, 10), QTime(9, 0));
    Create_dmKivoGlobal();
    script = std::make_unique<ScriptedDialogs>();
    for (int i = 0; i < 4; ++i) {
      addRow("PROPERTY", {{"Code", 200 + i}, {"St_No", QString::number(10 + i)}, {"Street", "Main Street"}});
      addRow("CONTACT", {{"Code", 300 + i}, {"Surname", QStringLiteral("Vendor%1").arg(i)}, {"Status", "D"}});
    }
    addListing(100, "L00100", 200, 300, "KH");
    addListing(101, "L00101", 201, 301, "JB");
    addListing(102, "L00102", 202, 302, "KH");
    addListing(103, "ZZ0001", 203, 303, "KH");  // a foreign reference sorting after the prefix's
  }
  void TearDown() override {
    delete listingEnquiryForm();
    FreeListingEnquiryDataModule();
    script.reset();
    ShellTest::TearDown();
  }

  static void addListing(int code, const char *ref, int property, int vendor, const char *listBy) {
    addRow("LISTINGS", {{"Code", code},
                        {"Ref", QString::fromLatin1(ref)},
                        {"Property", property},
                        {"Vendor", vendor},
                        {"Status", "A"},
                        {"ListBy", QString::fromLatin1(listBy)}});
  }

  // The form, made as the program makes it, with hand-overs that fail the test until a test
  // binds its own.
  TListingEnquiry &form() {
    CreateListingEnquiry();
    TListingEnquiry *f = listingEnquiryForm();
    if (!standInsSet) {
      standInsSet = true;
      f->HandOvers.quickEntry = [](auto &, auto &, auto &, auto &, TNewListingRec &) {
        ADD_FAILURE() << "quick entry not expected";
        return false;
      };
      f->HandOvers.contactLookup = [] {
        ADD_FAILURE() << "contact lookup not expected";
        return 0;
      };
      f->HandOvers.recordSale = [](T__dmListingEnquiry &, QWidget *) {
        ADD_FAILURE() << "sale recording not expected";
        return false;
      };
    }
    return *f;
  }
  // The form's widgets, found by name as a user finds them by caption; a missing one fails.
  template <class W = QWidget>
  W *widget(const char *name) {
    W *found = form().findChild<W *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << "no widget " << name;
    return found;
  }
  QAbstractButton *button(const char *name) { return widget<QAbstractButton>(name); }
  QLineEdit *edit(const char *name) { return widget<QLineEdit>(name); }
  QLabel *label(const char *name) { return widget<QLabel>(name); }
  QComboBox *combo(const char *name) { return widget<QComboBox>(name); }
  QTabWidget *pages() { return widget<QTabWidget>("PageControl1"); }
  bool pageShown(const char *name) { return pages()->isTabVisible(pages()->indexOf(widget(name))); }
  T__dmListingEnquiry &dm() { return form().dm(); }

  // One value of a stored row, read afresh.
  static QVariant stored(const QString &table, int code, const QString &field) {
    db::Query q;
    q.setSql(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE Code = :code"));
    q.setParam(QStringLiteral("code"), code);
    q.open();
    return q.isEmpty() ? QVariant() : q.field(field).value();
  }

  QTemporaryDir pictures;
  std::unique_ptr<ScriptedDialogs> script;
  bool standInsSet = false;
};

}  // namespace kivo::test
