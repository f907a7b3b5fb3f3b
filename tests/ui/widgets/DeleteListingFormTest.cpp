// The listing delete confirmation on screen: the form shows what the data module asks and answers
// with the choices ticked on it.
#include "ui/DeleteListingForm.h"

#include "ModalDriver.h"

#include "data/listings/KivoStdListDataSet.h"
#include "ui/WidgetDialogs.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

using kivo::test::whenModal;

namespace {

// Drives the real delete form through the dialog service with no user at the screen. A test holds
// a DeleteFormScope, so kivo::dialogs() leads to its own WidgetDialogs, and queues a callback with
// whenModal before it calls ask(), because ask() comes back only once the form is closed. The
// callback copies what the form shows into locals of the test and closes it. The checks then run
// on those locals and on the Answer.
struct DeleteFormScope {
  DeleteFormScope() : old(kivo::setDialogs(&service)) { kivo::registerDeleteListingForm(); }
  ~DeleteFormScope() {
    // Runs before the members are destroyed, so the service is unhooked while it still exists.
    kivo::setDialogs(old);
    kivo::registerPromptForm(QString::fromLatin1(kivo::deleteListingKind), {});
  }
  // Must stay declared above old: members are built in this order, so the service exists by the
  // time setDialogs is handed its address.
  kivo::WidgetDialogs service;
  kivo::Dialogs *old;
};

kivo::Prompt deletePrompt(bool vendorOffered) {
  kivo::Prompt p;
  p.kind = QString::fromLatin1(kivo::deleteListingKind);
  p.type = kivo::MsgType::Confirmation;
  p.buttons = kivo::OkCancel;
  p.fields = {{"listing", "Ref: A00100 12A Main Street Status:A Type SOL"},
              {"property", "12A Main Street, Hamilton"},
              {"vendor", "Mr A Jones Type VEND Status D"},
              {"deleteVendor", vendorOffered},
              {"deleteActivity", true}};
  return p;
}

// Gives null when no check box has that object name, while label() gives a text such as "<no
// lVendor>", which then shows up in the failed comparison.
QCheckBox *box(QWidget *form, const char *name) { return form->findChild<QCheckBox *>(QLatin1String(name)); }
QString label(QWidget *form, const char *name) {
  auto *l = form->findChild<QLabel *>(QLatin1String(name));
  return l ? l->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

TEST(DeleteListingForm, ShowsTheLinesAndChoicesAskedAndAnswersWithThoseTicked) {
  DeleteFormScope scope;
  QStringList lines;
  bool vendorShown = false, activityShown = false;
  whenModal([&](QWidget *w) {
    ASSERT_NE(qobject_cast<kivo::TDeleteListing *>(w), nullptr);
    lines = {label(w, "lListing"), label(w, "lProperty"), label(w, "lVendor")};
    vendorShown = box(w, "cbDeleteVendor")->isChecked();
    activityShown = box(w, "cbDeleteActivity")->isChecked();
    // Unticks a box that was asked as true, so the answer has to come from the form and not from
    // the prompt's own values.
    box(w, "cbDeleteActivity")->setChecked(false);
    qobject_cast<QDialog *>(w)->accept();
  });
  const kivo::Answer a = kivo::dialogs().ask(deletePrompt(true));
  EXPECT_EQ(lines, QStringList({"Ref: A00100 12A Main Street Status:A Type SOL", "12A Main Street, Hamilton",
                                "Mr A Jones Type VEND Status D"}));
  EXPECT_TRUE(vendorShown);
  EXPECT_TRUE(activityShown);
  EXPECT_EQ(a.button, kivo::Ok);
  EXPECT_EQ(a.fields.value("deleteVendor"), QVariant(true));
  EXPECT_EQ(a.fields.value("deleteActivity"), QVariant(false));
}

TEST(DeleteListingForm, AVendorNotOfferedStaysUntickedAndCancelAnswersCancel) {
  DeleteFormScope scope;
  // Starts as the opposite of what is expected, so the check fails if the callback never ran.
  bool vendorShown = true;
  whenModal([&](QWidget *w) {
    vendorShown = box(w, "cbDeleteVendor")->isChecked();
    qobject_cast<QDialog *>(w)->reject();
  });
  const kivo::Answer a = kivo::dialogs().ask(deletePrompt(false));
  EXPECT_FALSE(vendorShown);
  EXPECT_EQ(a.button, kivo::Cancel);
}

}  // namespace
