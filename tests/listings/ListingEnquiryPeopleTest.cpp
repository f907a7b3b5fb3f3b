// Listing Enquiry's people, dates and prices: vendor replace and unlink, the tenant link, agents,
// the vendor-view right, clearing dates, the sold status handing over to the sale recording,
// the price phrases and the alternate search fields.
#include "ListingEnquiryFixture.h"

#include "WhenShown.h"

#include "common/Useful.h"

#include "listings/ListingSold.h"
#include "services/ContactScreens.h"

#include <QAction>
#include <QScopeGuard>
#include <QTest>

namespace kivo::test {
namespace {
namespace listing_enquiry_people_test {

// Opens the form on listing 100, which has property 200, vendor 300 and agent KH; the tests below
// count on those codes. The helpers script the contact chosen and the answers to the form's
// questions.
class PeopleTest : public ListingEnquiryTest {
protected:
  void SetUp() override {
    ListingEnquiryTest::SetUp();
    beforeOpening();
    ShowListingEnquiry(true, true, 100);
  }
  // Runs when the fixture's rows exist but the form does not. Derived classes use it for data or
  // settings the form must find when it opens.
  virtual void beforeOpening() {}
  // Replaces the contact lookup that fails the test, so a test that never calls this also checks
  // that no contact was asked for.
  void lookupGives(int code) {
    form().HandOvers.contactLookup = [code] { return code; };
  }
  // Must be called before the click that raises the question, as the answer has to be waiting when
  // the message comes up.
  void answer(const char *question, DlgButton button) {
    script->expect(QStringLiteral("message"), QString::fromLatin1(question)).answer(button);
  }
};

// Linking and unlinking are not mirror images. A new vendor is also written to the property as its
// Owner, but removing the vendor from the listing leaves that Owner at 302.
TEST_F(PeopleTest, ReplacedVendorBecomesThePropertysOwnerAndUnlinkKeepsIt) {
  lookupGives(302);
  answer("Replace old Vendor with New Vendor?", Yes);
  button("sbVendorLookup")->click();
  PostListing();
  EXPECT_EQ(stored("LISTINGS", 100, "Vendor").toInt(), 302);
  EXPECT_EQ(stored("PROPERTY", 200, "Owner").toInt(), 302);

  answer("Unlink the current Vendor from this Listing?", Yes);
  button("sbVendorUnlink")->click();
  PostListing();
  // toInt() gives 0 for a null as well as for a stored 0, so either counts as unlinked.
  EXPECT_EQ(stored("LISTINGS", 100, "Vendor").toInt(), 0);
  EXPECT_EQ(stored("PROPERTY", 200, "Owner").toInt(), 302);
}

// The Browse state matters as much as the value: a refused replacement must not even put the
// listing into edit.
TEST_F(PeopleTest, VendorKeptWhenTheReplaceIsNotConfirmed) {
  lookupGives(302);
  answer("Replace old Vendor with New Vendor?", No);
  button("sbVendorLookup")->click();
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Browse);
  EXPECT_EQ(dm().Listings.field(QStringLiteral("Vendor")).asInteger(), 300);
}

// One contact chosen as tenant: its code and types beforehand, the answer to a request for a new
// code, and what the listing and contact should hold afterwards.
struct TenantCase {
  const char *name;
  // Empty or only blanks means that the contact has no code yet and one must be asked for.
  const char *linkCode;
  const char *typeId;
  const char *newCode;  // answered by the new-code dialog
  const char *tenant;   // the listing's Tenant afterwards
  const char *typeAfter;
};

class TenantLinkTest : public PeopleTest, public ::testing::WithParamInterface<TenantCase> {};

// The listing stores the tenant's LinkCode rather than the contact's Code, which is why a contact
// without one has to be given one first. TENT is added to the contact's types unless it is there
// already.
TEST_P(TenantLinkTest, LinksTheTenantAndMarksItsType) {
  const TenantCase &c = GetParam();
  addRow("CONTACT", {{"Code", 350},
                     {"Surname", "Tenant"},
                     {"LinkCode", QString::fromLatin1(c.linkCode)},
                     {"TypeID", QString::fromLatin1(c.typeId)},
                     {"Sper", "KH"}});
  // Contact 350 was added after the form had opened, so its contact dataset is read again to
  // include it.
  dm().Contact.refresh();
  lookupGives(350);
  QStringList asked;
  // Records the prefix each time a code is asked for; the list therefore shows both whether the
  // form asked and with what.
  form().HandOvers.newTenantCode = [&](const QString &prefix) {
    asked << prefix;
    return QString::fromLatin1(c.newCode);
  };
  answer("Replace tenant?", Yes);
  button("sbLookupTenant")->click();
  // Trimmed before the test, so the case with three blanks counts as having no code, just like the
  // empty one.
  const bool needsCode = QString::fromLatin1(c.linkCode).trimmed().isEmpty();
  EXPECT_EQ(asked, needsCode ? QStringList{QStringLiteral("T")} : QStringList());
  PostListing();
  EXPECT_EQ(stored("LISTINGS", 100, "Tenant").toString(), QString::fromLatin1(c.tenant));
  EXPECT_EQ(stored("CONTACT", 350, "TypeID").toString(), QString::fromLatin1(c.typeAfter));
}

// TENT goes in front of the existing types: no type becomes "TENT," and "B" becomes "TENT,B",
// while "B,TENT" is left as it is. In the last row no code is given, so the listing gets no tenant
// and the contact's type stays "B".
INSTANTIATE_TEST_SUITE_P(Tenants, TenantLinkTest,
                         ::testing::Values(TenantCase{"OwnCodeNoType", "T0007", "", "", "T0007", "TENT,"},
                                           TenantCase{"OwnCodeBuyer", "T0007", "B", "", "T0007", "TENT,B"},
                                           TenantCase{"AlreadyTenant", "T0007", "B,TENT", "", "T0007", "B,TENT"},
                                           TenantCase{"BlankCodeGetsNewOne", "   ", "B", "T0042", "T0042", "TENT,B"},
                                           TenantCase{"BlankCodeRefusedLeavesNoTenant", "", "B", "", "", "B"}),
                         [](const ::testing::TestParamInfo<TenantCase> &row) { return std::string(row.param.name); });

// The tenant's new code comes from the "New Code" dialog, started on "T" with a proposal. A code
// longer than the field whose first ten characters another contact holds is refused: stored cut,
// it would have linked the listing to that other contact.
TEST_F(PeopleTest, TenantWithoutACodeGetsOneFromTheNewCodeDialog) {
  // The new code hand-over is not replaced here, so the real dialog opens and is answered by
  // script: first with a code that is too long, then with one that fits.
  addRow("CONTACT", {{"Code", 350}, {"Surname", "Tenant"}, {"LinkCode", ""}, {"Sper", "KH"}});
  // Exactly ten characters, and the same as the first ten of the eleven in T0000000012, so cutting
  // that answer short would hit this contact.
  addRow("CONTACT", {{"Code", 351}, {"Surname", "Other"}, {"LinkCode", "T000000001"}, {"Sper", "KH"}});
  dm().Contact.refresh();
  lookupGives(350);
  answer("Replace tenant?", Yes);
  script->expect(QStringLiteral("TfContactNewCode"), QStringLiteral("Contact Code"))
      .answer(Ok, QStringLiteral("T0000000012"));
  script->expect(QStringLiteral("message"), QStringLiteral("is longer than 10 characters"));
  script->expect(QStringLiteral("TfContactNewCode")).answer(Ok, QStringLiteral("T00000002"));
  button("sbLookupTenant")->click();
  script->verify();
  // Looks for the dialog's first appearance, before any answer was typed, to see what it started
  // with.
  const auto first = std::find_if(script->seen().begin(), script->seen().end(),
                                  [](const Prompt &p) { return p.kind == QLatin1String("TfContactNewCode"); });
  ASSERT_NE(first, script->seen().end());
  EXPECT_EQ(first->value, QStringLiteral("T"));
  EXPECT_TRUE(first->fields.value(QStringLiteral("NextCode")).toBool());
  PostListing();
  EXPECT_EQ(stored("LISTINGS", 100, "Tenant").toString(), QStringLiteral("T00000002"));
  // The accepted code is stored on the contact as well as on the listing, since the two are
  // matched by it.
  EXPECT_EQ(stored("CONTACT", 350, "LinkCode").toString(), QStringLiteral("T00000002"));
  // The contact holding the similar code is left untouched.
  EXPECT_EQ(stored("CONTACT", 351, "LinkCode").toString(), QStringLiteral("T000000001"));
}

// 999 is no contact's Code. The form must say so after the confirmation and leave the listing
// without a tenant.
TEST_F(PeopleTest, TenantNotAmongTheContactsIsReported) {
  lookupGives(999);
  answer("Replace tenant?", Yes);
  script->expect(QStringLiteral("message"), QStringLiteral("Could not find tenant"));
  button("sbLookupTenant")->click();
  EXPECT_EQ(stored("LISTINGS", 100, "Tenant").toString(), QString());
}

// A user's salesperson code, a listing, and whether that user may open the listing's vendor.
struct ViewCase {
  const char *name;
  const char *sper;
  int listing;  // 100 is KH's, 101 JB's
  bool enabled;
};

class VendorViewButtonTest : public PeopleTest, public ::testing::WithParamInterface<ViewCase> {};

// The user is changed after the form has opened. Going to listing 102 first makes the next step a
// real move even for listing 100, where the form already stands, so the button is worked out for
// the new user.
TEST_P(VendorViewButtonTest, FollowsTheAgentOfTheListing) {
  const ViewCase &c = GetParam();
  UserPermission()->SperCode = QString::fromLatin1(c.sper);
  // Set along with the code, so that only the user "O" acts as the office.
  UserPermission()->ActingAsOffice = UserPermission()->SperCode == QLatin1String("O");
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 102));
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), c.listing));
  EXPECT_EQ(button("sbVendorView")->isEnabled(), c.enabled);
}

// KH may open the vendor on KH's listing but not on JB's, whereas the office may on JB's too.
INSTANTIATE_TEST_SUITE_P(Rights, VendorViewButtonTest,
                         ::testing::Values(ViewCase{"OwnListing", "KH", 100, true},
                                           ViewCase{"AnothersListing", "KH", 101, false},
                                           ViewCase{"OfficeOnAnyAgentsListing", "O", 101, true}),
                         [](const ::testing::TestParamInfo<ViewCase> &row) { return std::string(row.param.name); });

// The office's wider right depends on the listing having an agent. Nothing is posted before the
// check, so the button must react to the change in the edit itself.
TEST_F(PeopleTest, OfficeCannotViewTheVendorOfAListingWithoutAgent) {
  UserPermission()->SperCode = QStringLiteral("O");
  UserPermission()->ActingAsOffice = true;
  answer("Do you wish to UnLink the Listing Agent for this Listing?", Yes);
  button("sbUnlinkSPer")->click();
  EXPECT_EQ(dm().Listings.field(QStringLiteral("ListBy")).asString(), QString());
  EXPECT_FALSE(button("sbVendorView")->isEnabled());
}

// sbLookupSPer sets the first agent and then offers to change the vendor's agent too;
// sbLookupSPer2 sets ListBy2 and is scripted with the listing's question only. Contact 360 is
// chosen both times, and its LinkCode, MM, is what gets stored.
TEST_F(PeopleTest, PrimaryAgentSetsTheListingAndOnRequestTheVendor) {
  addRow("CONTACT", {{"Code", 360}, {"Surname", "Agent"}, {"LinkCode", "MM"}, {"Status", "SP"}});
  form().HandOvers.salespersonLookup = [] { return 360; };
  answer("Do you wish to update the Listing Agent for this Listing?", Yes);
  answer("Do you wish to update the Agent for the Vendor?", Yes);
  button("sbLookupSPer")->click();
  EXPECT_EQ(dm().Listings.field(QStringLiteral("ListBy")).asString(), QStringLiteral("MM"));
  EXPECT_EQ(dm().Vendor.field(QStringLiteral("Sper")).asString(), QStringLiteral("MM"));
  answer("Do you wish to update the Listing Agent for this Listing?", Yes);
  button("sbLookupSPer2")->click();
  PostListing();
  EXPECT_EQ(stored("LISTINGS", 100, "ListBy").toString(), QStringLiteral("MM"));
  EXPECT_EQ(stored("LISTINGS", 100, "ListBy2").toString(), QStringLiteral("MM"));
  EXPECT_EQ(stored("CONTACT", 300, "Sper").toString(), QStringLiteral("MM"));
}

// The solicitor's code goes to two rows at different times: the vendor's is read back before
// PostListing, the listing's only after it. Unlinking clears both, and the company shown on the
// form goes with them.
TEST_F(PeopleTest, SolicitorForListingAndVendor) {
  addRow("CONTACT",
         {{"Code", 370}, {"Surname", "Lawyer"}, {"Company", "Law & Co"}, {"LinkCode", "SOL1"}, {"Status", "SOL"}});
  form().HandOvers.solicitorLookup = [] { return QStringLiteral("SOL1"); };
  answer("Do you wish to update the Solicitor for this Listing?", Yes);
  answer("Do you wish to update the Solicitor for the Vendor as well?", Yes);
  button("sbFindSolicitor")->click();
  EXPECT_EQ(edit("dbtSolCompany")->text(), QStringLiteral("Law & Co"));
  EXPECT_EQ(stored("CONTACT", 300, "Sol").toString(), QStringLiteral("SOL1"));
  PostListing();
  // The column's name is spelled this way wherever the test reads it, and a lookup by name depends
  // on that spelling.
  EXPECT_EQ(stored("LISTINGS", 100, "Solictior").toString(), QStringLiteral("SOL1"));
  answer("Unlink the current Solicitor from this Listing AND Vendor?", Yes);
  button("sbSolicitorUnlink")->click();
  PostListing();
  EXPECT_EQ(stored("LISTINGS", 100, "Solictior").toString(), QString());
  EXPECT_EQ(stored("CONTACT", 300, "Sol").toString(), QString());
  EXPECT_EQ(edit("dbtSolCompany")->text(), QString());
}

// A listing whose vendor was unlinked: no operation of the people panel, nor any edit and save,
// makes a contact (an empty vendor) or moves the property's Owner; linking a vendor again names
// an existing one.
enum class NoVendorOp {
  EditAndPost,
  EditThePropertyAndPost,
  LinkSolicitor,
  UnlinkSolicitor,
  ListingAgent,
  UnlinkListingAgent,
  Status,
  UnlinkVendorAgain,
  LinkVendor
};

struct NoVendorCase {
  const char *name;
  NoVendorOp op;
  int vendorAfter;  // LISTINGS.Vendor once done
  int ownerAfter;   // PROPERTY.Owner once done; -1: as it was
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of its raw bytes.
void PrintTo(const NoVendorCase &c, std::ostream *os) { *os << c.name; }

class NoVendorTest : public PeopleTest, public ::testing::WithParamInterface<NoVendorCase> {
protected:
  // Adds the solicitor and the agent before the test takes its counts, then unlinks the vendor
  // through the form and saves, so each operation starts from a stored listing without a vendor.
  void SetUp() override {
    PeopleTest::SetUp();
    addRow("CONTACT",
           {{"Code", 370}, {"Surname", "Lawyer"}, {"Company", "Law & Co"}, {"LinkCode", "SOL1"}, {"Status", "SOL"}});
    addRow("CONTACT", {{"Code", 360}, {"Surname", "Agent"}, {"LinkCode", "MM"}, {"Status", "SP"}});
    answer("Unlink the current Vendor from this Listing?", Yes);
    button("sbVendorUnlink")->click();
    PostListing();
    // If unlinking did not reach the table, the cases would be testing a listing that still has
    // its vendor.
    ASSERT_EQ(stored("LISTINGS", 100, "Vendor").toInt(), 0);
    // Questions about a vendor may or may not be asked of a listing without one.
    script->expect(QStringLiteral("message"), QStringLiteral("for the Vendor as well?")).answer(Yes).anyNumberOfTimes();
    script->expect(QStringLiteral("message"), QStringLiteral("the Agent for the Vendor?"))
        .answer(Yes)
        .anyNumberOfTimes();
  }
  static int contacts() { return rows(QStringLiteral("CONTACT")); }
  // A contact counts as empty when both its surname and its company are null or blank; either one
  // alone is enough to make it a real contact.
  static int emptyContacts() {
    db::Query q;
    q.setSql(
        QStringLiteral("SELECT COUNT(*) FROM CONTACT WHERE (Surname IS NULL OR Surname = '') AND "
                       "(Company IS NULL OR Company = '')"));
    q.open();
    return q.fieldAt(0).asInteger();
  }
  // Leaves the listing in whatever state the operation ends in; the caller posts. A failed ASSERT
  // in here returns from this function only, so the test itself goes on.
  void perform(NoVendorOp op) {
    switch (op) {
    case NoVendorOp::EditAndPost:
      ASSERT_TRUE(dm().Listings.edit());
      dm().Listings.field(QStringLiteral("BedCmt")).setAsString(QStringLiteral("changed"));
      break;
    case NoVendorOp::EditThePropertyAndPost:
      ASSERT_TRUE(dm().Listings.edit());
      // Only the listing is put into edit explicitly; the property's field is then set through its
      // own dataset, and saving the listing has to deal with both.
      dm().Prop.field(QStringLiteral("Street")).setAsString(QStringLiteral("Other Road"));
      break;
    case NoVendorOp::LinkSolicitor:
      form().HandOvers.solicitorLookup = [] { return QStringLiteral("SOL1"); };
      answer("Do you wish to update the Solicitor for this Listing?", Yes);
      button("sbFindSolicitor")->click();
      break;
    case NoVendorOp::UnlinkSolicitor:
      // Given without the end of the question, so it does not matter here whether the form goes on
      // to mention the vendor.
      answer("Unlink the current Solicitor from this Listing", Yes);
      button("sbSolicitorUnlink")->click();
      break;
    case NoVendorOp::ListingAgent:
      form().HandOvers.salespersonLookup = [] { return 360; };
      answer("Do you wish to update the Listing Agent for this Listing?", Yes);
      button("sbLookupSPer")->click();
      break;
    case NoVendorOp::UnlinkListingAgent:
      answer("Do you wish to UnLink the Listing Agent for this Listing?", Yes);
      button("sbUnlinkSPer")->click();
      break;
    case NoVendorOp::Status: {
      pages()->setCurrentWidget(widget("tsListing"));
      auto *status = combo("dbcStatus");
      const int index = status->findText(QStringLiteral("Withdrawn"));
      ASSERT_GE(index, 0);
      status->setCurrentIndex(index);
      // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
      // signal is sent by hand to let the form react.
      emit status->activated(index);
      break;
    }
    case NoVendorOp::UnlinkVendorAgain:
      answer("Unlink the current Vendor from this Listing?", Yes);
      button("sbVendorUnlink")->click();
      break;
    case NoVendorOp::LinkVendor:
      // Contact 302 exists already, so even this case must leave the number of contacts unchanged.
      lookupGives(302);
      answer("Replace old Vendor with New Vendor?", Yes);
      button("sbVendorLookup")->click();
      break;
    }
  }
};

// Takes the counts and the owner first, performs one operation, and saves twice. The second round
// catches an empty vendor that would only be made by a later, ordinary edit.
TEST_P(NoVendorTest, NoContactIsMadeAndTheOwnerStays) {
  const int before = contacts();
  const int owner = stored("PROPERTY", 200, "Owner").toInt();
  ASSERT_EQ(emptyContacts(), 0);
  perform(GetParam().op);
  PostListing();
  // And the next edit and save of the listing.
  ASSERT_TRUE(dm().Listings.edit());
  dm().Listings.field(QStringLiteral("BedCmt")).setAsString(QStringLiteral("again"));
  PostListing();
  EXPECT_EQ(contacts(), before);
  EXPECT_EQ(emptyContacts(), 0);
  EXPECT_EQ(stored("LISTINGS", 100, "Vendor").toInt(), GetParam().vendorAfter);
  // -1 stands for the owner read before the operation; any other value is the owner expected now.
  EXPECT_EQ(stored("PROPERTY", 200, "Owner").toInt(), GetParam().ownerAfter < 0 ? owner : GetParam().ownerAfter);
  // Shows that the second edit was really stored, so the unchanged counts do not come from a save
  // that never happened.
  EXPECT_EQ(stored("LISTINGS", 100, "BedCmt").toString(), QStringLiteral("again"));
}

// Only linking a vendor changes anything: the listing's Vendor and the property's Owner both
// become 302. In the other rows the listing stays at 0 and the owner stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Operations, NoVendorTest,
    ::testing::Values(NoVendorCase{"EditAndPost", NoVendorOp::EditAndPost, 0, -1},
                      NoVendorCase{"EditThePropertyAndPost", NoVendorOp::EditThePropertyAndPost, 0, -1},
                      NoVendorCase{"LinkSolicitor", NoVendorOp::LinkSolicitor, 0, -1},
                      NoVendorCase{"UnlinkSolicitor", NoVendorOp::UnlinkSolicitor, 0, -1},
                      NoVendorCase{"ListingAgent", NoVendorOp::ListingAgent, 0, -1},
                      NoVendorCase{"UnlinkListingAgent", NoVendorOp::UnlinkListingAgent, 0, -1},
                      NoVendorCase{"Status", NoVendorOp::Status, 0, -1},
                      NoVendorCase{"UnlinkVendorAgain", NoVendorOp::UnlinkVendorAgain, 0, -1},
                      NoVendorCase{"LinkVendor", NoVendorOp::LinkVendor, 302, 302}),
    [](const ::testing::TestParamInfo<NoVendorCase> &param) { return std::string(param.param.name); });

// Recording stand-in for the contact subsystem's screens.
class RecordingContactScreens final : public ContactScreens {
public:
  // This call and ShowMaintSPSol also record their arguments, because the test below compares
  // them; the rest record just their name.
  void ShowContactEntry(int contactCode) override { calls << QStringLiteral("ShowContactEntry %1").arg(contactCode); }
  void ShowAddActivity(int, int, int, int) override { calls << QStringLiteral("ShowAddActivity"); }
  void ShowMaintSPSol(const QString &status, const QString &code) override {
    calls << QStringLiteral("ShowMaintSPSol %1 %2").arg(status, code);
  }
  void ShowPropertyInspectionEditor(int) override { calls << QStringLiteral("ShowPropertyInspectionEditor"); }
  void ShowMaintainTaskTemplates() override { calls << QStringLiteral("ShowMaintainTaskTemplates"); }
  void ShowToDoList() override { calls << QStringLiteral("ShowToDoList"); }
  void ShowBuyersForPrice(const QString &, int, int) override { calls << QStringLiteral("ShowBuyersForPrice"); }
  void ShowToDoListing(int, const QString &) override { calls << QStringLiteral("ShowToDoListing"); }
  void ShowOHContacts(const QString &) override { calls << QStringLiteral("ShowOHContacts"); }
  void ShowSmartLetterAdd(int, int) override { calls << QStringLiteral("ShowSmartLetterAdd"); }
  // Functions with a result answer with nothing chosen: an empty text here, false or 0 in the
  // others.
  QString SelectTemplate(const QString &) override {
    calls << QStringLiteral("SelectTemplate");
    return QString();
  }
  bool ShowTaskTemplater(int, int, const QString &) override {
    calls << QStringLiteral("ShowTaskTemplater");
    return false;
  }
  void ShowTaskTemplateFromActivity(db::Dataset &, const QString &) override {
    calls << QStringLiteral("ShowTaskTemplateFromActivity");
  }
  void ShowContactDatabase() override { calls << QStringLiteral("ShowContactDatabase"); }
  void ShowInvoicesCheckOff() override { calls << QStringLiteral("ShowInvoicesCheckOff"); }
  bool ShowAddActivityRefresh(int, int, int, int, db::Dataset *) override {
    calls << QStringLiteral("ShowAddActivityRefresh");
    return false;
  }
  void EditContactRefresh(const QString &, db::Dataset *) override { calls << QStringLiteral("EditContactRefresh"); }
  void ShowToDoContact(int, const QString &) override { calls << QStringLiteral("ShowToDoContact"); }
  bool ShowContactInvoice(db::Dataset &) override {
    calls << QStringLiteral("ShowContactInvoice");
    return false;
  }
  bool ShowAddNoteDialog(const QString &, QString &, bool &, QDate &, bool &) override {
    calls << QStringLiteral("ShowAddNoteDialog");
    return false;
  }
  int ShowCombineContacts(const QList<int> &) override {
    calls << QStringLiteral("ShowCombineContacts");
    return 0;
  }
  void ShowOutlookExport(const QStringList &) override { calls << QStringLiteral("ShowOutlookExport"); }
  bool ShowSelectBuyerReq(QStringList &, const QString &, const QString &) override {
    calls << QStringLiteral("ShowSelectBuyerReq");
    return false;
  }
  bool ShowBedroomsSel(TNumRange &, const QString &) override {
    calls << QStringLiteral("ShowBedroomsSel");
    return false;
  }
  bool ShowActivitySelect(TActivityCriteria &, const QString &) override {
    calls << QStringLiteral("ShowActivitySelect");
    return false;
  }
  void ShowOutlookSync() override { calls << QStringLiteral("ShowOutlookSync"); }
  void ShowMaintainActivityText() override { calls << QStringLiteral("ShowMaintainActivityText"); }
  QStringList calls;
};

// Starts with an unsaved second agent. The first button must save it before opening the vendor,
// and the third must then open that same agent, JB.
TEST_F(PeopleTest, ViewButtonsPostFirstAndOpenTheContactScreens) {
  RecordingContactScreens screens;
  ContactScreens *previous = setContactScreens(&screens);
  const auto restore = qScopeGuard([&] { setContactScreens(previous); });
  ASSERT_TRUE(dm().Listings.edit());
  dm().Listings.field(QStringLiteral("ListBy2")).setAsString(QStringLiteral("JB"));
  button("sbVendorView")->click();
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Browse) << "the listing is saved before the vendor opens";
  EXPECT_EQ(stored("LISTINGS", 100, "ListBy2").toString(), QStringLiteral("JB"));
  button("sbViewSPer")->click();
  button("sbViewSPer2")->click();
  button("sbAddEditSolicitor")->click();
  // The calls must come in the order of the clicks. The last entry ends in a blank because listing
  // 100 has no solicitor, so the code after SOL is empty.
  EXPECT_EQ(screens.calls,
            (QStringList{QStringLiteral("ShowContactEntry 300"), QStringLiteral("ShowMaintSPSol SP KH"),
                         QStringLiteral("ShowMaintSPSol SP JB"), QStringLiteral("ShowMaintSPSol SOL ")}));
}

// The property's edit hangs on the listing's: one Cancel must return both datasets to Browse and
// bring the old street back, with nothing written to the table.
TEST_F(PeopleTest, NavigatorCancelAlsoDropsThePropertysEdit) {
  ASSERT_TRUE(dm().Listings.edit());
  dm().Prop.field(QStringLiteral("Street")).setAsString(QStringLiteral("Changed Road"));
  dm().Listings.field(QStringLiteral("BedCmt")).setAsString(QStringLiteral("changed"));
  button("DBNavigator4Cancel")->click();
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Browse);
  EXPECT_EQ(dm().Prop.state(), db::DatasetState::Browse);
  EXPECT_EQ(dm().Prop.field(QStringLiteral("Street")).asString(), QStringLiteral("Main Street"));
  EXPECT_EQ(stored("PROPERTY", 200, "Street").toString(), QStringLiteral("Main Street"));
}

// The form sees the page keys before the control that has the focus: a date or a code list would
// otherwise take them as a step of its own value (on Status, stamping the status date).
class PageKeyTest : public PeopleTest, public ::testing::WithParamInterface<const char *> {};

// Page Down must go from listing 100 to 101 and Page Up back again, whichever control receives the
// key. Status and its date are compared with the stored values from before to show that the keys
// changed neither.
TEST_P(PageKeyTest, PageKeysMoveThroughTheListingsWhateverHasTheFocus) {
  QWidget *target = form().findChild<QWidget *>(QLatin1String(GetParam()));
  // The name "form" is meant to match no child widget, so that case sends the keys to the form
  // itself.
  if (!target)
    target = &form();
  const QVariant status = stored("LISTINGS", 100, "Status");
  const QVariant statusDate = stored("LISTINGS", 100, "StatusDate");
  ASSERT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00100"));
  QTest::keyClick(target, Qt::Key_PageDown);
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00101"));
  QTest::keyClick(target, Qt::Key_PageUp);
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00100"));
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Browse);
  EXPECT_EQ(stored("LISTINGS", 100, "Status"), status);
  EXPECT_EQ(stored("LISTINGS", 100, "StatusDate"), statusDate);
}

// The names serve both to find the widget and to label the test, so they must be valid in a test
// name.
INSTANTIATE_TEST_SUITE_P(Focus, PageKeyTest,
                         ::testing::Values("form", "dbcStatus", "dbeStatusDate", "dbeExpiryDate", "dbcListType"),
                         [](const ::testing::TestParamInfo<const char *> &row) { return std::string(row.param); });

// The list shows descriptions while the listing stores a number, here 500 for "Very Hot". Listing
// 101 has no temperature, so moving there must empty the list, and coming back must find the
// description again from the stored number.
TEST_F(PeopleTest, TemperatureIsChosenByItsDescription) {
  QComboBox *temperature = combo("dblcTemperature");
  const int hot = temperature->findText(QStringLiteral("Very Hot"));
  ASSERT_GE(hot, 0);
  temperature->setCurrentIndex(hot);
  emit temperature->activated(hot);
  PostListing();
  EXPECT_EQ(stored("LISTINGS", 100, "Temperature").toInt(), 500);
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 101));
  EXPECT_EQ(temperature->currentText(), QString());
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 100));
  EXPECT_EQ(temperature->currentText(), QStringLiteral("Very Hot"));
}

// Lists showing a value the office's lists do not hold (read in from another system, or a code
// taken off its list since): the value shows as it is stored, goes when another listing shows, and
// saving the listing keeps it.
struct StoredOffListCase {
  const char *list;
  const char *table;
  int code;  // of listing 101's row in that table
  const char *field;
  // Kept as a QVariant so that the number 250 and the texts can share one table and be compared
  // with the stored value directly.
  QVariant value;
  const char *shown;
  friend void PrintTo(const StoredOffListCase &c, std::ostream *os) { *os << c.field << " " << c.shown; }
};

class StoredOffListTest : public PeopleTest, public ::testing::WithParamInterface<StoredOffListCase> {
protected:
  // Puts the value into the table before the form opens, so it arrives as stored data and not as a
  // choice from the list. Table and field names are set into the text because SQL cannot bind
  // them; the value and the code are bound.
  void beforeOpening() override {
    const StoredOffListCase c = GetParam();
    db::Query::execSql(
        QStringLiteral("KIVO"),
        QStringLiteral("UPDATE %1 SET %2 = :v WHERE Code = :c").arg(QLatin1String(c.table), QLatin1String(c.field)),
        {{"v", c.value}, {"c", c.code}});
  }
};

// Goes from 100 to 101 and back twice over: the odd value must appear with listing 101, vanish
// with it, and appear again. Then other fields are edited and saved, and the value must still be
// as it was stored.
TEST_P(StoredOffListTest, ShowsAsStoredAndIsKeptBySaving) {
  const StoredOffListCase c = GetParam();
  QComboBox *list = combo(c.list);
  // A list that cannot be typed into can only show text that one of its items holds, so an unknown
  // value needs an item of its own.
  ASSERT_FALSE(list->isEditable());
  // Its page is shown, as the user sees the list (a code list is read when first shown).
  for (QWidget *w = list; w; w = w->parentWidget())
    if (pages()->indexOf(w) >= 0)
      pages()->setCurrentWidget(w);
  // Counted after the page is shown, because the codes are read only then; an earlier count could
  // differ for that reason alone.
  const int items = list->count();
  EXPECT_EQ(list->currentText(), QString()) << "listing 100 holds no value";
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 101));
  EXPECT_EQ(list->currentText(), QString::fromLatin1(c.shown));
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 100));
  EXPECT_EQ(list->currentText(), QString());
  EXPECT_EQ(list->count(), items) << "the stored value's item goes with its listing";
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 101));
  EXPECT_EQ(list->currentText(), QString::fromLatin1(c.shown));
  // The listing and its property both changed and saved.
  for (const char *name : {"dbeKeyDetails", "dbeBathrooms"}) {
    // One field belongs to the listing and the other to its property, so both rows are written and
    // the case covers values held in either table.
    edit(name)->setFocus();
    QTest::keyClicks(edit(name), "2");
  }
  PostListing();
  EXPECT_EQ(stored("LISTINGS", 101, "KeyDetails").toString(), QStringLiteral("2"));
  EXPECT_EQ(stored("PROPERTY", 201, "Bathrooms").toString(), QStringLiteral("2"));
  EXPECT_EQ(stored(QLatin1String(c.table), c.code, QLatin1String(c.field)), c.value);
}

// None of these values is meant to be on its list: 250 has no temperature description, and the
// three codes are shown as they are.
INSTANTIATE_TEST_SUITE_P(
    Lists, StoredOffListTest,
    ::testing::Values(StoredOffListCase{"dblcTemperature", "LISTINGS", 101, "Temperature", 250, "250"},
                      StoredOffListCase{"dbcTenure", "PROPERTY", 201, "Tenure", "XX", "XX"},
                      StoredOffListCase{"dbcLandAreaUnit", "PROPERTY", 201, "LandAreaUnit", "SQ", "SQ"},
                      StoredOffListCase{"dbcCategory", "LISTINGS", 101, "Category", "QQ", "QQ"}),
    [](const ::testing::TestParamInfo<StoredOffListCase> &row) { return std::string(row.param.list); });

// The action follows the field's current value, saved or not: disabled while the date is null,
// enabled once one is set, and disabled again after clearing. Answering No must leave the date
// alone.
TEST_F(PeopleTest, ClearDateIsOnlyOfferedForADateAndAsksFirst) {
  QAction *clear = form().findChild<QAction *>(QStringLiteral("aClearExpiryDate"));
  ASSERT_NE(clear, nullptr);
  EXPECT_FALSE(clear->isEnabled());
  ASSERT_TRUE(dm().Listings.edit());
  dm().Listings.field(QStringLiteral("ExpiryDate")).setAsDate(QDate(2024, 6, 30));
  EXPECT_TRUE(clear->isEnabled());
  answer("Do you wish to Clear this Date?", No);
  clear->trigger();
  EXPECT_FALSE(dm().Listings.field(QStringLiteral("ExpiryDate")).isNull());
  answer("Do you wish to Clear this Date?", Yes);
  // The button is used here and the action above, so both ways of clearing are seen to ask the
  // same question.
  button("sbClearExpiryDate")->click();
  EXPECT_TRUE(dm().Listings.field(QStringLiteral("ExpiryDate")).isNull());
  EXPECT_FALSE(clear->isEnabled());
}

// Only the form of the password can be checked: five characters, each from A to Z. The listing is
// left in Edit, so the new password is not saved yet.
TEST_F(PeopleTest, NewPasswordIsFiveCapitals) {
  button("bbNewPassword")->click();
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Edit);
  const QString password = edit("dbeVendorPassword")->text();
  EXPECT_EQ(password.size(), 5);
  for (QChar c : password)
    EXPECT_TRUE(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) << password.toStdString();
}

// The colour must follow the text both ways: red for the address with a blank, and no longer red
// once the blank is gone.
TEST_F(PeopleTest, EmailWithABlankTurnsTheBoxRed) {
  QLineEdit *email = edit("dbeEmail");
  email->setText(QStringLiteral("jo nes@example.com"));
  EXPECT_EQ(email->palette().color(QPalette::Base), QColor(255, 170, 170));
  email->setText(QStringLiteral("jones@example.com"));
  EXPECT_NE(email->palette().color(QPalette::Base), QColor(255, 170, 170));
}

// ---- Status and sale

class SoldStatusTest : public PeopleTest {
protected:
  // Runs before the form opens, so its status list is read with the new wording, which choose()
  // then looks up.
  void beforeOpening() override {
    // The office's status list names its sold code so.
    db::Query::execSql(
        QStringLiteral("KIVO"), QStringLiteral("UPDATE CODEDATA SET Description = :d WHERE TypeID = :t AND Short = :s"),
        {{"d", QStringLiteral("Confirmed / SOLD")}, {"t", QStringLiteral("LSTAT")}, {"s", QStringLiteral("S")}});
  }
  // Picks a status as a user would. The page is shown first because the list's codes are read only
  // then, and activated is sent by hand because setting the index does not send it.
  void choose(const QString &text) {
    pages()->setCurrentWidget(widget("tsListing"));
    auto *status = combo("dbcStatus");
    const int index = status->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    status->setCurrentIndex(index);
    emit status->activated(index);
  }
};

// The listing must already hold the status S when the sale recording is called, since the
// recording is given the data module and can read it there. The date checked is that of the day
// the tests count as today.
TEST_F(SoldStatusTest, ConfirmedSoldHandsTheListingToTheSaleRecording) {
  int calls = 0;
  QString statusSeen;
  form().HandOvers.recordSale = [&](T__dmListingEnquiry &m, QWidget *parent) {
    ++calls;
    statusSeen = m.Listings.field(QStringLiteral("Status")).asString();
    EXPECT_EQ(parent, &form());
    return true;
  };
  choose(QStringLiteral("Confirmed / SOLD"));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(statusSeen, QStringLiteral("S"));
  EXPECT_EQ(dm().Listings.field(QStringLiteral("StatusDate")).asDate(), QDate(2024, 3, 15));
}

// The real sale recording: "Sales Details" answered as a user would.
class RecordedSaleTest : public SoldStatusTest {
protected:
  void beforeOpening() override {
    SoldStatusTest::beforeOpening();
    standInsSet = true;  // the form keeps its own hand-overs
  }
  void TearDown() override {
    // The sale dialog is freed first, before the base class takes down the form and the data
    // module.
    FreeListingSold();
    SoldStatusTest::TearDown();
  }
  // Answers the dialog when it shows: the sale's date, price and salesperson, then the button.
  static void answerSaleDetails(const char *price, const char *buttonName) {
    // Must be arranged before the status is chosen, as the dialog appears during that step. The
    // lambda keeps plain pointers to the texts, so callers pass string literals, which outlive it.
    whenShown<TListingSold>([price, buttonName](TListingSold *d) {
      d->findChild<QLineEdit *>(QStringLiteral("SaleDate"))->setText(QStringLiteral("14/03/2024"));
      d->findChild<QLineEdit *>(QStringLiteral("SalePrice"))->setText(QString::fromLatin1(price));
      QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("Sper")), QStringLiteral("KH"));
      d->findChild<QAbstractButton *>(QString::fromLatin1(buttonName))->click();
    });
  }
};

// Covers the whole path: the status opens the dialog, its answers become exactly one SALES row for
// L00100, and the form then finds that sale and shows its price.
TEST_F(RecordedSaleTest, SoldStatusWritesTheSaleAndTheStatusShowsItsPrice) {
  if (IsIDERunning())
    GTEST_SKIP() << "under a debugger the sale wizard asks instead";
  answerSaleDetails("500000", "bCreate");
  choose(QStringLiteral("Confirmed / SOLD"));
  PostListing();
  EXPECT_EQ(stored("LISTINGS", 100, "Status").toString(), QStringLiteral("S"));
  db::Query sales;
  sales.setSql(QStringLiteral("SELECT Code, SalePrice FROM SALES WHERE Ref = :ref"));
  sales.setParam(QStringLiteral("ref"), QStringLiteral("L00100"));
  sales.open();
  ASSERT_EQ(sales.recordCount(), 1);
  EXPECT_EQ(qRound(sales.field(QStringLiteral("SalePrice")).asFloat()), 500000);
  // The sales are read again, and the listing is left and revisited, so that the status text and
  // the found sale are worked out afresh.
  dm().sales.refresh();
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 101));
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 100));
  EXPECT_EQ(label("StatusDesc")->text(), QStringLiteral("Sold for $500000"));
  EXPECT_EQ(form().FoundSaleCode(), sales.field(QStringLiteral("Code")).asInteger());
}

// Declining the sale does not undo the status. The listing stays in Edit until PostListing stores
// S, and without a sale row the text is "Sold" with no price.
TEST_F(RecordedSaleTest, DontCreateKeepsTheSoldStatusWithoutASale) {
  if (IsIDERunning())
    GTEST_SKIP() << "under a debugger the sale wizard asks instead";
  answerSaleDetails("500000", "bDontCreate");
  choose(QStringLiteral("Confirmed / SOLD"));
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Edit);
  PostListing();
  EXPECT_EQ(stored("LISTINGS", 100, "Status").toString(), QStringLiteral("S"));
  EXPECT_EQ(rows(QStringLiteral("SALES")), 0);
  EXPECT_EQ(label("StatusDesc")->text(), QStringLiteral("Sold"));
}

TEST_F(SoldStatusTest, AnotherStatusOnlyDatesIt) {
  choose(QStringLiteral("Withdrawn"));
  PostListing();
  EXPECT_EQ(stored("LISTINGS", 100, "Status").toString(), QStringLiteral("W"));
  EXPECT_EQ(stored("LISTINGS", 100, "StatusDate").toDate(), QDate(2024, 3, 15));
}

// ---- Prices and categories

TEST_F(ListingEnquiryTest, PricePhrasesInCapitalsForTheOneFranchise) {
  // Set before combo() creates the form, which fills the phrases from the office's settings. The
  // value is written with blanks at both ends, and the capitals must still apply.
  setSystemField(QStringLiteral("Franchise"), QStringLiteral(" Quor rel "));
  QComboBox *phrases = combo("dbcbPriceComment");
  ASSERT_EQ(phrases->count(), 25);
  EXPECT_EQ(phrases->itemText(14), QStringLiteral("OFFERS OVER <$>"));
  // More phrases than the open list shows at once, so 25 items against 23 rows means that it
  // scrolls.
  EXPECT_EQ(phrases->maxVisibleItems(), 23);
}

// Reads the same item, index 14, as the test above, so the two differ only in the case of the
// letters.
TEST_F(ListingEnquiryTest, PricePhrasesAsWrittenForOtherOffices) {
  QComboBox *phrases = combo("dbcbPriceComment");
  ASSERT_EQ(phrases->count(), 25);
  EXPECT_EQ(phrases->itemText(14), QStringLiteral("Offers over <$>"));
}

// The extra search fields must follow the category while the listing is still being edited: UW
// shows them and RU hides them.
TEST_F(PeopleTest, AlternateSearchFollowsTheCategory) {
  ASSERT_TRUE(dm().Listings.edit());
  dm().Listings.field(QStringLiteral("Category")).setAsString(QStringLiteral("UW"));
  // isHidden looks only at the widget's own hidden flag. isVisible would also be false whenever
  // its page is not the one in front.
  EXPECT_FALSE(widget("dbeProduction")->isHidden());
  EXPECT_FALSE(widget("lblAlternateSearch")->isHidden());
  dm().Listings.field(QStringLiteral("Category")).setAsString(QStringLiteral("RU"));
  EXPECT_TRUE(widget("dbeProduction")->isHidden());
  EXPECT_TRUE(widget("dbcbProductionCmt")->isHidden());
  dm().Listings.cancel();
}

}  // namespace listing_enquiry_people_test
}  // namespace
}  // namespace kivo::test
