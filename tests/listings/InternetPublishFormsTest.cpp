// The profile title picker and the profile editor by their widgets' names: the picker's
// preselection and OK rule, New and its refusals, picture tabs keeping their own slot, an empty
// size box, an unknown quality, the GLOBE custom columns, keys the editor does not own, Delete of
// the title being edited, and the password kept out of every message.
#include "KivoFolderFixture.h"
#include "ScriptedDialogs.h"
#include "WhenShown.h"

#include "listings/InternetPublishOptions.h"
#include "listings/InternetPublishTitles.h"

#include "common/IniFile.h"
#include "data/publishing/PublishProfiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::whenShown;

namespace InternetPublishFormsTest {

// Drives the title picker and the profile editor through their widgets and checks both what they
// show and the .ipo files they leave behind. A test writes its profiles before it builds a form,
// so that the titles are there to be listed, then finds widgets by object name, queues the prompts
// it expects and clicks. The profile folder and the dialog script are shared by the helpers and
// the test bodies. Results are read in two places: the form's profile in memory shows what an edit
// stored, and the file on disk shows what a save wrote.
class PublishForms : public kivo::test::KivoFolderFixture {
protected:
  PublishForms() : KivoFolderFixture(QStringLiteral("profiles")) {}

  // The title is joined straight to the folder, so the folder string has to end in a separator.
  // The body holds only key lines, since the section header is put in front here. A failed open
  // ends this helper but not the test that called it.
  void writeProfile(const QString &title, const QByteArray &body) {
    QFile f(folder + title + QStringLiteral(".ipo"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[IPO]\n" + body);
  }
  // Opens the file anew on each call, so the value comes from disk and not from the profile a form
  // holds in memory.
  QString key(const QString &title, const char *name) {
    return IniFile(folder + title + QStringLiteral(".ipo")).readString(QStringLiteral("IPO"), QLatin1String(name));
  }

  template <class W>
  static W *child(QWidget *form, const char *name) {
    // A missing widget is recorded as a failure under its name, but the null still goes back to
    // the caller: a test that dereferences it at once would crash. ASSERT_NE cannot be used here
    // because it needs a function returning void.
    W *w = form->findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static void choose(QWidget *form, const QString &title) {
    auto *titles = child<QComboBox>(form, "cbTitles");
    const int i = titles->findText(title);
    ASSERT_GE(i, 0) << title.toStdString();
    titles->setCurrentIndex(i);
    // Qt emits activated() only for a user's choice, not for setCurrentIndex(), so it is emitted
    // by hand to make the change count as one.
    emit titles->activated(i);
  }
  static void type(QWidget *form, const char *name, const QString &text) {
    auto *box = child<QLineEdit>(form, name);
    box->clear();
    // insert() runs the box's validator where setText() would bypass it, so text the box refuses
    // is not forced in. An empty text leaves the box as clear() left it.
    box->insert(text);
  }

  // Prompts are queued before the click that raises them, because click() returns only after the
  // slots it triggers have run, and verify() follows once they are over.
  kivo::test::ScriptedDialogs dialogs;
};

// One folder state for the picker: how many titles it holds and whether the picker should open
// with one already selected. The name becomes the test's suffix.
struct PickerRow {
  const char *name;
  int files;
  bool preselected;
};

class TitlePicker : public PublishForms, public ::testing::WithParamInterface<PickerRow> {};

// One title is selected on opening, so OK is enabled and the result is "Site 0". With none or two,
// nothing is selected, OK is disabled and the result is an empty string.
TEST_P(TitlePicker, PreselectsALoneTitleAndEnablesOkOnlyWithASelection) {
  for (int i = 0; i < GetParam().files; ++i)
    writeProfile(QStringLiteral("Site %1").arg(i), "ProfileName=GLOBE\n");
  TfInternetPublishTitles picker;
  auto *list = child<QListWidget>(&picker, "lbTitles");
  auto *ok = child<QPushButton>(&picker, "bbOK");
  EXPECT_EQ(picker.windowTitle(), QStringLiteral("Internet Publishing Titles"));
  EXPECT_EQ(list->count(), GetParam().files);
  EXPECT_EQ(ok->isEnabled(), GetParam().preselected);
  EXPECT_EQ(picker.selectedTitle(), GetParam().preselected ? QStringLiteral("Site 0") : QString());
  // Only the two-title row gets here, as item(1) does not exist with fewer files. Selecting it
  // must be enough to enable OK.
  if (GetParam().files > 1) {
    list->item(1)->setSelected(true);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(picker.selectedTitle(), QStringLiteral("Site 1"));
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, TitlePicker,
                         ::testing::Values(PickerRow{"None", 0, false}, PickerRow{"One", 1, true},
                                           PickerRow{"Two", 2, false}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(PublishForms, DoubleClickChoosesTheTitle) {
  writeProfile(QStringLiteral("Alpha"), "");
  writeProfile(QStringLiteral("Beta"), "");
  // Set up before the call below, which hands back a title only once the picker has closed. The
  // double click therefore has to both choose and close.
  whenShown<TfInternetPublishTitles>([](TfInternetPublishTitles *d) {
    auto *list = d->findChild<QListWidget *>(QStringLiteral("lbTitles"));
    list->item(1)->setSelected(true);
    // Emitting the signal does not select the item as a real double click would, hence the
    // setSelected() before it.
    emit list->itemDoubleClicked(list->item(1));
  });
  EXPECT_EQ(ShowInternetPublishTitles(), QStringLiteral("Beta"));
}

TEST_F(PublishForms, NewMakesADefaultProfileAndRefusesBlankOrTakenTitles) {
  writeProfile(QStringLiteral("Taken"), "ProfileName=GLOBE\n");
  TfInternetPublishOptions form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Internet Publish Options"));
  // With no title chosen there is no profile to edit, so the options panel starts hidden. It
  // appears once New has made one.
  EXPECT_TRUE(child<QWidget>(&form, "pOptions")->isHidden());

  dialogs.expect(QStringLiteral("input"), QStringLiteral("Enter a Title for this section"))
      .caption(QStringLiteral("New Title"))
      .answer(Ok, QStringLiteral("Fresh"));
  child<QPushButton>(&form, "btnNew")->click();
  dialogs.verify();
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("Fresh.ipo")));
  EXPECT_EQ(form.currentTitle(), QStringLiteral("Fresh"));
  EXPECT_FALSE(child<QWidget>(&form, "pOptions")->isHidden());
  EXPECT_EQ(child<QComboBox>(&form, "cbTitles")->count(), 2);
  // A new profile gets a thumbnail width of 100 in every slot and -1 as the picture option, which
  // stands for no choice: that is why none of the four radios below may be checked.
  for (int slot = 0; slot < kIPOPictureSlots; ++slot) {
    EXPECT_EQ(form.profile().Pictures[slot].ThumbWidth, 100);
    EXPECT_EQ(form.profile().Pictures[slot].PicOptions, -1);
  }
  EXPECT_EQ(key(QStringLiteral("Fresh"), "Thumb4Width"), QStringLiteral("100"));
  EXPECT_EQ(child<QLineEdit>(&form, "eThumbWidth")->text(), QStringLiteral("100"));
  for (const char *radio : {"rbScaleIgnoreAspect", "rbScaleKeepAspect", "rbScaleDownOnly", "rbDontChange"})
    EXPECT_FALSE(child<QRadioButton>(&form, radio)->isChecked()) << radio;

  // "taken" differs from the existing "Taken" only in case and must still count as a duplicate.
  // Two spaces must count as blank.
  for (const QString &answer : {QStringLiteral("taken"), QStringLiteral("  ")}) {
    dialogs.expect(QStringLiteral("input")).answer(Ok, answer);
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Blank or Already Exists"));
    child<QPushButton>(&form, "btnNew")->click();
    dialogs.verify();
  }
  dialogs.expect(QStringLiteral("input")).answer(Ok, QStringLiteral("../up"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("cannot hold"));
  child<QPushButton>(&form, "btnNew")->click();
  dialogs.verify();
  // Joined to the folder, "../up" would name up.ipo one level above it, so that is where a stray
  // file would turn up.
  EXPECT_FALSE(QFile::exists(settings.path() + QStringLiteral("/up.ipo")));
  // Two files, Taken and Fresh: none of the three refused titles left anything behind.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

// A New that ends without a new title leaves the profile being edited as it was: saving it then
// must not write a blank profile over it.
TEST_F(PublishForms, NewWithoutATitleKeepsTheProfileBeingEdited) {
  writeProfile(QStringLiteral("Site"), "ProfileName=GLOBE\nHost=ftp.site.test\nUserName=web\nDataFile=site.dat\n");
  TfInternetPublishOptions form;
  choose(&form, QStringLiteral("Site"));
  // New is ended in both ways that yield no title, first by Cancel at the prompt and then by a
  // title already in use, "site" against "Site". The later save has to write the old values after
  // both.
  dialogs.expect(QStringLiteral("input"), QStringLiteral("Enter a Title for this section")).answer(Cancel);
  child<QPushButton>(&form, "btnNew")->click();
  dialogs.expect(QStringLiteral("input")).answer(Ok, QStringLiteral("site"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Blank or Already Exists"));
  child<QPushButton>(&form, "btnNew")->click();
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save to changes to Site")).answer(Yes);
  child<QPushButton>(&form, "bbOK")->click();
  dialogs.verify();
  // Each key given at the start is compared, because a blank profile written over the file would
  // lose them all.
  EXPECT_EQ(key(QStringLiteral("Site"), "ProfileName"), QStringLiteral("GLOBE"));
  EXPECT_EQ(key(QStringLiteral("Site"), "Host"), QStringLiteral("ftp.site.test"));
  EXPECT_EQ(key(QStringLiteral("Site"), "UserName"), QStringLiteral("web"));
  EXPECT_EQ(key(QStringLiteral("Site"), "DataFile"), QStringLiteral("site.dat"));
}

TEST_F(PublishForms, EachPictureTabKeepsItsOwnSlotAndAnEmptySizeBoxSavesAsZero) {
  writeProfile(QStringLiteral("Web"), "ProfileName=GLOBE\nPic1MaxPicSize=5000\nPassword=Top-Secret-991\n");
  TfInternetPublishOptions form;
  choose(&form, QStringLiteral("Web"));
  auto *tabs = child<QTabBar>(&form, "tcPics");
  // Tabs count from 0 and the file's keys from 1, so tab 0 is stored under Pic1 and Thumb1, and
  // tab 5 under Pic6 and Thumb6.
  ASSERT_EQ(tabs->count(), 6);
  EXPECT_EQ(tabs->tabText(5), QStringLiteral("Agent Photo"));

  EXPECT_EQ(child<QLineEdit>(&form, "eMaxPicSize")->text(), QStringLiteral("5000"));
  type(&form, "eThumbWidth", QStringLiteral("150"));
  type(&form, "eMaxPicSize", QString());  // emptied: counts as no limit
  child<QCheckBox>(&form, "cbUseThumb")->setChecked(true);
  tabs->setCurrentIndex(5);
  // The file has no key for this slot's thumbnail width, so it reads as 0. The 100 belongs to
  // profiles made by New, and a 150 here would mean the first tab's value had leaked across.
  EXPECT_EQ(child<QLineEdit>(&form, "eThumbWidth")->text(), QStringLiteral("0"));
  EXPECT_FALSE(child<QCheckBox>(&form, "cbUseThumb")->isChecked());
  type(&form, "ePicWidth", QStringLiteral("800"));
  child<QRadioButton>(&form, "rbDontChange")->setChecked(true);
  tabs->setCurrentIndex(0);
  EXPECT_EQ(child<QLineEdit>(&form, "eThumbWidth")->text(), QStringLiteral("150"));
  // The box was left empty, but the slot stored 0, so coming back shows "0" and not a blank.
  EXPECT_EQ(child<QLineEdit>(&form, "eMaxPicSize")->text(), QStringLiteral("0"));
  EXPECT_TRUE(child<QCheckBox>(&form, "cbUseThumb")->isChecked());
  EXPECT_FALSE(child<QRadioButton>(&form, "rbDontChange")->isChecked());
  type(&form, "ePicHeight", QStringLiteral("600"));  // stored by OK, not by a tab change

  // Letters never reach a size box.
  auto *maxThumb = child<QLineEdit>(&form, "eMaxThumbSize");
  maxThumb->clear();
  maxThumb->insert(QStringLiteral("12a"));
  // The validator judges the whole inserted text, so "12a" is dropped entirely and the box stays
  // empty instead of keeping "12".
  EXPECT_EQ(maxThumb->text(), QString());

  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save to changes to Web")).answer(Yes);
  child<QPushButton>(&form, "bbOK")->click();
  dialogs.verify();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(key(QStringLiteral("Web"), "Thumb1Width"), QStringLiteral("150"));
  EXPECT_EQ(key(QStringLiteral("Web"), "UseThumb1"), QStringLiteral("1"));
  EXPECT_EQ(key(QStringLiteral("Web"), "Pic1MaxPicSize"), QStringLiteral("0"));
  EXPECT_EQ(key(QStringLiteral("Web"), "Pic1Height"), QStringLiteral("600"));
  EXPECT_EQ(key(QStringLiteral("Web"), "Pic6Width"), QStringLiteral("800"));
  // The "don't change" radio is stored as 3. It was set on tab 5 only, so it lands in the sixth
  // slot.
  EXPECT_EQ(key(QStringLiteral("Web"), "Pic6Options"), QStringLiteral("3"));
  EXPECT_EQ(key(QStringLiteral("Web"), "Thumb6Width"), QStringLiteral("0"));
  // Runs after OK so that the save prompt is among those examined, in its text as well as its
  // caption.
  for (const Prompt &p : dialogs.seen())
    EXPECT_FALSE(p.text.contains(QStringLiteral("Top-Secret-991")) || p.caption.contains(QStringLiteral("Top-Secret")));
  EXPECT_EQ(child<QLineEdit>(&form, "ePassword")->echoMode(), QLineEdit::Password);
}

TEST_F(PublishForms, AnUnknownQualityIsShownAsBestButKeptUntilChosen) {
  writeProfile(QStringLiteral("Odd"), "ProfileName=GLOBE\nResampleAlgorithm=3\n");
  writeProfile(QStringLiteral("Fast"), "ProfileName=GLOBE\nResampleAlgorithm=2\n");
  TfInternetPublishOptions form;
  // Queued before the title is chosen, since loading the profile is what raises the message.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Unknow Quality, defaulting to best"));
  choose(&form, QStringLiteral("Odd"));
  dialogs.verify();
  EXPECT_TRUE(child<QRadioButton>(&form, "rbBest")->isChecked());
  // The checked radio and the stored number differ on purpose: 3 matches no radio, so "best" is
  // only displayed, and the save below must write 3 back.
  EXPECT_EQ(form.profile().ResampleAlgorithm, 3);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save to changes to Odd")).answer(Yes);
  child<QPushButton>(&form, "bbOK")->click();
  dialogs.verify();
  EXPECT_EQ(key(QStringLiteral("Odd"), "ResampleAlgorithm"), QStringLiteral("3"));

  TfInternetPublishOptions second;
  choose(&second, QStringLiteral("Fast"));
  EXPECT_TRUE(child<QRadioButton>(&second, "rbFastest")->isChecked());
  // click() emits clicked() as a user's press does, which setChecked() would not, so this counts
  // as a choice and replaces the stored 2.
  child<QRadioButton>(&second, "rbMedium")->click();
  EXPECT_EQ(second.profile().ResampleAlgorithm, kResampleMedium);
}

TEST_F(PublishForms, GlobeCustomColumnsShowOnlyForGlobeAndStoreTheirPosition) {
  writeProfile(QStringLiteral("G"), "ProfileName=GLOBE\nCustomField2=5\n");
  TfInternetPublishOptions form;
  choose(&form, QStringLiteral("G"));
  auto *panel = child<QWidget>(&form, "pGlobeCustom");
  auto *profile = child<QComboBox>(&form, "cbProfileName");
  EXPECT_FALSE(panel->isHidden());
  EXPECT_EQ(child<QComboBox>(&form, "cbCustomField2")->currentText(), QStringLiteral("Land Area"));
  // Changes the combo without emitting activated(), so the panel and the profile must follow the
  // change of the selection itself.
  profile->setCurrentText(QStringLiteral("REALENZ"));
  EXPECT_TRUE(panel->isHidden());
  EXPECT_EQ(form.profile().ProfileName, QStringLiteral("REALENZ"));
  profile->setCurrentText(QStringLiteral("GLOBE"));
  EXPECT_FALSE(panel->isHidden());

  auto *custom2 = child<QComboBox>(&form, "cbCustomField2");
  custom2->setCurrentIndex(3);
  emit custom2->activated(3);
  auto *custom1 = child<QComboBox>(&form, "cbCustomField1");
  custom1->setCurrentIndex(1);
  emit custom1->activated(1);
  // Widgets and keys number the columns from 1 and the array from 0: position 3 picked in
  // cbCustomField2 ends up in CustomField[1], replacing the 5 from the file.
  EXPECT_EQ(form.profile().CustomField[0], 1);
  EXPECT_EQ(form.profile().CustomField[1], 3);
}

TEST_F(PublishForms, SavingKeepsTheTradeMeKeysAndCancelAsksFirst) {
  // The company and provider IDs are keys the editor does not own. They must come through a save
  // unchanged.
  writeProfile(QStringLiteral("TM"), "ProfileName=TRADEME\nTradeMeCompanyID=4411\nTradeMeProviderID=ABC\n");
  TfInternetPublishOptions form;
  choose(&form, QStringLiteral("TM"));
  type(&form, "eHost", QStringLiteral("ftp.portal.test:2121"));
  type(&form, "ePassword", QStringLiteral("Typed-Secret-55"));

  dialogs.expect(QStringLiteral("message"), QStringLiteral("Cancel Changes")).answer(No);
  child<QPushButton>(&form, "bbCancel")->click();
  dialogs.verify();
  EXPECT_EQ(form.result(), 0);  // still open

  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save to changes to TM")).answer(Yes);
  child<QPushButton>(&form, "bbOK")->click();
  dialogs.verify();
  // Loads the saved file afresh. The cast also proves that the profile name TRADEME still selects
  // the TradeMe class, the one that carries the two IDs.
  auto ipo = IPOFactoryMethod(QStringLiteral("TM"));
  auto *tm = dynamic_cast<TIPO_TradeMe *>(ipo.get());
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(tm->Host, QStringLiteral("ftp.portal.test:2121"));
  // Compared through the loaded profile and not the raw key, because the saved file marks its
  // password as encrypted. Loading must give back exactly what was typed.
  EXPECT_EQ(tm->Password, QStringLiteral("Typed-Secret-55"));
  EXPECT_EQ(tm->CompanyID, QStringLiteral("4411"));
  EXPECT_EQ(tm->ProviderID, QStringLiteral("ABC"));
  EXPECT_EQ(key(QStringLiteral("TM"), "EncryptedPassword"), QStringLiteral("1"));
}

TEST_F(PublishForms, DeletingTheTitleBeingEditedWarnsAndOkWritesItAgain) {
  writeProfile(QStringLiteral("Only"), "ProfileName=GLOBE\nHost=h.test\n");
  TfInternetPublishOptions form;
  choose(&form, QStringLiteral("Only"));
  // The picker preselects the one title; OK picks it.
  whenShown<TfInternetPublishTitles>(
      [](TfInternetPublishTitles *d) { d->findChild<QPushButton *>(QStringLiteral("bbOK"))->click(); });
  // The prompts come in this order after the picker closes: the confirmation first, then the
  // warning, which appears because the deleted title is the one on the form.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Delete Only")).answer(Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("You have deleted the title you are editing"));
  child<QPushButton>(&form, "btnDelete")->click();
  dialogs.verify();
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("Only.ipo")));
  // Only the file is gone. The form keeps its title and its profile in memory, which is what lets
  // OK below write the file again with the host intact.
  EXPECT_EQ(form.currentTitle(), QStringLiteral("Only"));

  dialogs.expect(QStringLiteral("message"), QStringLiteral("Save to changes to Only")).answer(Yes);
  child<QPushButton>(&form, "bbOK")->click();
  dialogs.verify();
  EXPECT_EQ(key(QStringLiteral("Only"), "Host"), QStringLiteral("h.test"));
}

}  // namespace InternetPublishFormsTest
