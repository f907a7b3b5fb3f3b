// The selection exports on screen, by widget names: the field chooser (double click, add all,
// templates, target, keys, the field-list file), the handheld options dialog, the Gallery's
// "Export Listings" from ticked rows to a file, and the franchise exporter's "ForSale" file.
#include "ScriptedDialogs.h"
#include "WhenShown.h"

#include "data/ListDataFixture.h"

#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/PrivateFolder.h"
#include "data/documents/RptDS.h"
#include "data/listings/GalleryDS.h"
#include "data/publishing/BrackleyExport.h"
#include "data/publishing/PalmDBExporter.h"
#include "db/BDESupport.h"
#include "db/MemDataset.h"
#include "listings/BrackleyDataExporter.h"
#include "listings/ExportContacts.h"
#include "listings/ExportReportData.h"
#include "listings/Gallery.h"
#include "listings/ListingsInstall.h"
#include "listings/SalesHistory.h"
#include "listings/SelectionExports.h"
#include "listings/pvdExportOptions.h"
#include "services/ListingScreens.h"
#include "ui/ViewText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace kivo::test {
namespace SelectionExportsTest {

// A file that cannot be opened gives a marker text, so it can't be mistaken for an empty one. It
// is opened without text mode, which keeps "\r\n" intact for the exact comparisons on line ends.
QString readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? decodeWindows1252(f.readAll()) : QStringLiteral("<missing>");
}

class FieldChooser : public ::testing::Test {
protected:
  // The datasets get fields but no rows, as these tests use only the field names. A field is named
  // by its dataset's label and its own name, as in "Prop.Street".
  void SetUp() override {
    listings.addField("Ref", db::FieldType::Alpha, 10).addField("Status", db::FieldType::Alpha, 1);
    prop.addField("Street", db::FieldType::Alpha, 40)
        .addField("Suburb", db::FieldType::Alpha, 40)
        .addField("GV", db::FieldType::Money);
  }
  // The form is given pointers to the fixture's own datasets, so it must be gone before the
  // fixture is. The tests hold it in a local, which sees to that.
  std::unique_ptr<TfUpdateContactsExport> make(const QStringList &templates) {
    return std::make_unique<TfUpdateContactsExport>(
        QList<QPair<QString, db::Dataset *>>{{"Listings", &listings}, {"Prop", &prop}}, templates);
  }
  // EXPECT is used because ASSERT cannot return from a function that yields a value. A missing
  // widget is reported by name, and null then goes back to callers that use it unchecked, so the
  // names here must follow the form's.
  template <class W>
  static W *child(QWidget *form, const char *name) {
    W *w = form->findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // With no field given, returns the dataset's own top node; otherwise the child of that name.
  // Null means that the set or the field is not in the tree.
  static QTreeWidgetItem *node(QWidget *form, const QString &set, const QString &field = QString()) {
    auto *tree = child<QTreeWidget>(form, "tvFields");
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem *top = tree->topLevelItem(i);
      if (top->text(0) != set)
        continue;
      if (field.isEmpty())
        return top;
      for (int j = 0; j < top->childCount(); ++j)
        if (top->child(j)->text(0) == field)
          return top->child(j);
    }
    return nullptr;
  }
  db::MemDataset listings;
  db::MemDataset prop;
};

// Status comes first because it was double-clicked first; the three Prop fields follow in the
// order SetUp defined them. The save button is enabled only once the list has something in it.
TEST_F(FieldChooser, DoubleClickAndAddAllBuildTheListInOrder) {
  auto form = make({});
  EXPECT_TRUE(child<QWidget>(form.get(), "pTemplates")->isHidden());  // no templates given
  auto *tree = child<QTreeWidget>(form.get(), "tvFields");
  auto *addAll = child<QPushButton>(form.get(), "bAddAll");
  EXPECT_FALSE(child<QPushButton>(form.get(), "bSaveFields")->isEnabled());

  // The signal is emitted directly, which spares the test from finding the item's place on screen
  // for a real double click.
  Q_EMIT tree->itemDoubleClicked(node(form.get(), "Listings", "Status"), 0);
  Q_EMIT tree->itemDoubleClicked(node(form.get(), "Prop"), 0);  // a dataset node adds nothing
  tree->setCurrentItem(node(form.get(), "Listings", "Ref"));
  EXPECT_FALSE(addAll->isEnabled());  // a field has no children
  // Making a node current is enough to switch the add-all button, which works on the children of
  // the current node.
  tree->setCurrentItem(node(form.get(), "Prop"));
  ASSERT_TRUE(addAll->isEnabled());
  addAll->click();
  EXPECT_EQ(form->SelectedFields(), (QStringList{"Listings.Status", "Prop.Street", "Prop.Suburb", "Prop.GV"}));
  EXPECT_TRUE(child<QPushButton>(form.get(), "bSaveFields")->isEnabled());
}

TEST_F(FieldChooser, DeleteKeyRemovesSelectedAndCtrlASelectsAll) {
  auto form = make({});
  form->SetSelectedFields({"Listings.Ref", "Prop.Street", "Prop.GV"});
  auto *list = child<QListWidget>(form.get(), "lbSelected");
  // Row 1 is Prop.Street, so the fields on either side of it must remain, in their order.
  list->item(1)->setSelected(true);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(form->SelectedFields(), (QStringList{"Listings.Ref", "Prop.GV"}));
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(list->selectedItems().size(), 2);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_TRUE(form->SelectedFields().isEmpty());
  EXPECT_FALSE(child<QPushButton>(form.get(), "bSaveFields")->isEnabled());
}

TEST_F(FieldChooser, TemplatesReplaceTheListAndSmartMediaQuotesEveryField) {
  // Each template is one text split by commas: its name first, then the fields in the order they
  // are to be listed.
  auto form = make({"Standard,Listings.Ref,Prop.Street", "SmartMedia,Prop.Suburb,Listings.Status,Prop.GV"});
  EXPECT_FALSE(child<QWidget>(form.get(), "pTemplates")->isHidden());
  auto *templates = child<QComboBox>(form.get(), "cbTemplates");
  auto *quote = child<QCheckBox>(form.get(), "cbQuoteEvery");
  // Gives the template something to replace: Prop.GV must be gone afterwards, not followed by the
  // template's fields.
  form->SetSelectedFields({"Prop.GV"});
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test has
  // to emit it itself. That is also why the target below needs both calls.
  Q_EMIT templates->activated(0);
  EXPECT_EQ(form->SelectedFields(), (QStringList{"Listings.Ref", "Prop.Street"}));
  EXPECT_FALSE(quote->isChecked());
  // Choosing the target of the same name applies that template.
  auto *target = child<QComboBox>(form.get(), "cbExportTo");
  target->setCurrentIndex(3);
  Q_EMIT target->activated(3);
  EXPECT_EQ(form->SelectedFields(), (QStringList{"Prop.Suburb", "Listings.Status", "Prop.GV"}));
  EXPECT_TRUE(quote->isChecked());
  EXPECT_EQ(templates->currentText(), "SmartMedia");
  // A target without a template leaves the list alone.
  target->setCurrentIndex(1);
  // The three fields of the earlier template must still be there after this choice.
  Q_EMIT target->activated(1);
  EXPECT_EQ(form->SelectedFields().size(), 3);
}

TEST_F(FieldChooser, OkReturnsTargetFlagsAndFields) {
  ExportChoice choice;
  // Has to be set up before ShowExportDataSets, which returns only when the form has closed.
  whenShown<TfUpdateContactsExport>([](TfUpdateContactsExport *f) {
    f->SetSelectedFields({"Prop.Street", "Listings.Ref"});
    child<QComboBox>(f, "cbExportTo")->setCurrentIndex(2);
    child<QCheckBox>(f, "cbIncludeHeaders")->setChecked(false);
    child<QCheckBox>(f, "cbStripCommas")->setChecked(false);
    child<QPushButton>(f, "bbOK")->click();
  });
  // The result on OK is the index of the chosen target, here 2. The quote box was not touched, so
  // quoteEvery shows that it is off by default.
  EXPECT_EQ(ShowExportDataSets({{"Listings", &listings}, {"Prop", &prop}}, {}, choice), 2);
  EXPECT_EQ(choice.fieldNames, (QStringList{"Prop.Street", "Listings.Ref"}));
  EXPECT_FALSE(choice.includeHeaders);
  EXPECT_FALSE(choice.quoteEvery);
  EXPECT_FALSE(choice.stripCommas);

  whenShown<TfUpdateContactsExport>([](TfUpdateContactsExport *f) { child<QPushButton>(f, "bbCancel")->click(); });
  // Cancel returns -2, which cannot be confused with a target index, as those start at 0.
  EXPECT_EQ(ShowExportDataSets({{"Listings", &listings}}, {}, choice), -2);
}

// The listing table's entry the Contact Database calls: the chooser over the report module's
// Contact dataset, its answers handed back through the arguments, "Strip Commas" both ways.
class InstalledFieldChooser : public ListDataTest {};
TEST_F(InstalledFieldChooser, HandsTheAnswersBackStripCommasAmongThem) {
  listings::install();
  // Takes the installed screens away again however the test ends, including an early return from a
  // failed assertion, so that later tests don't find them.
  const auto restore = qScopeGuard([] { setListingScreens(nullptr); });
  QStringList fields;
  // quote and strip start as the opposite of what the first run must return, so a value that was
  // not handed back is noticed.
  bool headers = true, quote = false, strip = true;
  whenShown<TfUpdateContactsExport>([](TfUpdateContactsExport *f) {
    f->SetSelectedFields({"Contact.Surname"});
    f->findChild<QCheckBox *>("cbQuoteEvery")->setChecked(true);
    f->findChild<QCheckBox *>("cbStripCommas")->setChecked(false);
    f->findChild<QPushButton *>("bbOK")->click();
  });
  EXPECT_EQ(listingScreens().ShowExportDataSets({}, fields, headers, quote, strip), 0);
  EXPECT_EQ(fields, QStringList{"Contact.Surname"});
  EXPECT_TRUE(headers);
  EXPECT_TRUE(quote);
  EXPECT_FALSE(strip);

  // strip is false after the first run, yet OK on an untouched form returns true. The box
  // therefore does not take its start from the argument.
  whenShown<TfUpdateContactsExport>([](TfUpdateContactsExport *f) { f->findChild<QPushButton *>("bbOK")->click(); });
  EXPECT_EQ(listingScreens().ShowExportDataSets({}, fields, headers, quote, strip), 0);
  EXPECT_TRUE(strip);  // the chooser's own default

  // The box is changed before Cancel, so strip staying true shows that a cancelled form writes
  // nothing to the arguments.
  whenShown<TfUpdateContactsExport>([](TfUpdateContactsExport *f) {
    f->findChild<QCheckBox *>("cbStripCommas")->setChecked(false);
    f->findChild<QPushButton *>("bbCancel")->click();
  });
  EXPECT_EQ(listingScreens().ShowExportDataSets({}, fields, headers, quote, strip), -2);
  EXPECT_TRUE(strip);
}

// The file holds one name to a line, each ended by "\n". The chosen name "fields" is completed to
// "fields.txt" on saving, and that is the file loaded again.
TEST_F(FieldChooser, FieldListFileRoundTrip) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto form = make({});
  // Listings.Ref appears twice on purpose: neither saving nor loading may drop a repeated field or
  // change the order.
  const QStringList names{"Prop.Suburb", "Listings.Ref", "Prop.Street", "Listings.Ref"};
  form->SetSelectedFields(names);
  ScriptedDialogs script;
  script.expect(QStringLiteral("saveFile")).answer(kivo::Ok, dir.filePath("fields"));
  child<QPushButton>(form.get(), "bSaveFields")->click();
  EXPECT_EQ(readFile(dir.filePath("fields.txt")), "Prop.Suburb\nListings.Ref\nProp.Street\nListings.Ref\n");
  // The list is emptied first, otherwise the check after loading would pass on the names already
  // there.
  form->SetSelectedFields({});
  script.expect(QStringLiteral("openFile")).answer(kivo::Ok, dir.filePath("fields.txt"));
  child<QPushButton>(form.get(), "bLoadFields")->click();
  EXPECT_EQ(form->SelectedFields(), names);
}

// The save prompt asked about "fields"; "fields.txt" is another file, replaced only on Yes.
TEST_F(FieldChooser, SavingUnderANameWithoutTheExtensionAsksBeforeReplacingThatList) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString completed = dir.filePath("fields.txt");
  {
    // The inner block closes the file, so its text is on disk before the form looks at it.
    QFile earlier(completed);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("Listings.Status\n");
  }
  auto form = make({});
  form->SetSelectedFields({"Listings.Ref"});
  ScriptedDialogs script;
  // Two dialogs are expected in this order: the save prompt, then the question with the completed
  // path. No must leave the earlier list as it was.
  script.expect(QStringLiteral("saveFile")).answer(kivo::Ok, dir.filePath("fields"));
  script.expect(QStringLiteral("message"), completed + QStringLiteral(" already exists. Do you want to replace it?"))
      .answer(kivo::No);
  child<QPushButton>(form.get(), "bSaveFields")->click();
  script.verify();
  EXPECT_EQ(readFile(completed), "Listings.Status\n");

  // The same steps with Yes. The old line is replaced, not added to.
  script.expect(QStringLiteral("saveFile")).answer(kivo::Ok, dir.filePath("fields"));
  script.expect(QStringLiteral("message"), QStringLiteral("already exists")).answer(kivo::Yes);
  child<QPushButton>(form.get(), "bSaveFields")->click();
  script.verify();
  EXPECT_EQ(readFile(completed), "Listings.Ref\n");
}

// ---- The handheld options

class PocketOptionsDialog : public ListDataTest {};
// Execute shows the options it is given and, on OK, stores the whole set. ListingPhotos is not
// touched in the form and is still saved as 3, along with the choices made there.
TEST_F(PocketOptionsDialog, ShowsTheSettingsAndSavesTheChoicesOnOk) {
  TPocketVendaraExportOptions options;
  options.ListingPhotos = 3;
  options.Contacts = 1;
  TfPocketVendaraExport form;
  EXPECT_EQ(form.windowTitle(), "What do you want to Export");
  whenShown<TfPocketVendaraExport>([](TfPocketVendaraExport *f) {
    EXPECT_TRUE(f->findChild<QRadioButton *>("rbListingPhotos3")->isChecked());
    EXPECT_TRUE(f->findChild<QRadioButton *>("rbSalePhotos0")->isChecked());
    EXPECT_TRUE(f->findChild<QRadioButton *>("rbActiveBuyers")->isChecked());
    // With contacts set to active buyers, this box cannot be used.
    EXPECT_FALSE(f->findChild<QCheckBox *>("cbSalesPeople")->isEnabled());
    // click() acts as the user would and releases the button that was down in the same group.
    f->findChild<QRadioButton *>("rbSalePhotos5")->click();
    f->findChild<QRadioButton *>("rbNoContacts")->click();
    f->findChild<QCheckBox *>("cbListingMap")->setChecked(true);
    f->findChild<QCheckBox *>("cbSales")->setChecked(false);
    f->findChild<QPushButton *>("bbOK")->click();
  });
  ASSERT_TRUE(form.Execute(options));
  // A newly made options object reads the stored choices, so it shows what was saved and not
  // merely what is in the object passed to Execute.
  const TPocketVendaraExportOptions saved;
  EXPECT_EQ(saved.SalePhotos, 5);
  EXPECT_EQ(saved.ListingPhotos, 3);
  EXPECT_EQ(saved.Contacts, 0);
  EXPECT_TRUE(saved.ListingMap);
  EXPECT_FALSE(saved.Sales);
}

// Both places are checked after Cancel: the caller's object and the stored settings, the latter
// through a newly made options object.
TEST_F(PocketOptionsDialog, CancelChangesNothing) {
  TPocketVendaraExportOptions options;
  TfPocketVendaraExport form;
  whenShown<TfPocketVendaraExport>([](TfPocketVendaraExport *f) {
    f->findChild<QRadioButton *>("rbSalePhotos4")->click();
    f->findChild<QPushButton *>("bbCancel")->click();
  });
  EXPECT_FALSE(form.Execute(options));
  EXPECT_EQ(options.SalePhotos, 0);
  EXPECT_EQ(TPocketVendaraExportOptions().SalePhotos, 0);
}

// ---- The Gallery's exports

class GalleryExports : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    ASSERT_TRUE(out.isValid());
    UserPermission()->LastTransfer = QDateTime(kToday.addDays(-2), QTime(9, 0));
    script = std::make_unique<ScriptedDialogs>();
    // The third listing has no reference on purpose. It gives an empty cell in the plain export
    // and "No Reference" in the franchise file.
    const char *refs[] = {"1001", "2002", ""};
    for (int code = 1; code <= 3; ++code) {
      // Only the first street holds a comma, which is what the quoting of cells is tested with.
      // The codes are kept apart by kind: listing 1 has property 101 and vendor 201.
      addRow("PROPERTY", {{"Code", 100 + code},
                          {"St_No", QString::number(code)},
                          {"Street", code == 1 ? "Kauri Road, East" : "Rata Street"},
                          {"Suburb", "Taupo"}});
      addRow("CONTACT", {{"Code", 200 + code}, {"Surname", QStringLiteral("Vendor %1").arg(code)}});
      addRow("LISTINGS", {{"Code", code},
                          {"Ref", refs[code - 1]},
                          {"Property", 100 + code},
                          {"Vendor", 200 + code},
                          {"Status", "A"},
                          {"ListType", code == 1 ? "O" : "EX"},
                          {"CurrPrice", 100000 * code},
                          {"ListBy", "KH"}});
    }
    // Gives the Gallery one sale to tick, for the test that mixes sales with listings.
    addRow("SALES",
           {{"Code", 1}, {"Ref", "S1"}, {"Property", 101}, {"SaleDate", kToday.addDays(-3)}, {"SalePrice", 1}});
  }
  // Screens are freed first, then the Gallery's data module, then the base fixture with what lies
  // beneath them. Keep this order when adding another screen.
  void TearDown() override {
    script.reset();
    FreeSalesHistory();
    FreeListingList();
    Free_dmGallery();
    ListDataTest::TearDown();
  }
  // Opens the Gallery on first use and returns the same one afterwards. A test must therefore add
  // its rows before the first call if the Gallery is to load them on opening.
  TListingList &gallery() {
    if (!ListingList()) {
      EXPECT_TRUE(ShowGallery(-1));
    }
    return *ListingList();
  }
  // A disabled action ignores trigger(), so without the check for it a test would go on as if the
  // export had run. An ASSERT here leaves only this helper; the test itself continues.
  void trigger(const char *name) {
    QAction *a = gallery().ExtraOptionsMenu()->findChild<QAction *>(QLatin1String(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
  }
  std::unique_ptr<ScriptedDialogs> script;
  QTemporaryDir out;
};

TEST_F(GalleryExports, ExportListingsNeedsListingsOrSalesNotBoth) {
  script->expect(QStringLiteral("message"), QStringLiteral("You must select some sales or listings"));
  trigger("miExportListings");
  // The first argument tells the two lists apart, 0 for listings and 1 for sales, and the second
  // is the row's code. One tick in each makes the mixed selection.
  gallery().SetTicked(0, 1, true);
  gallery().SetTicked(1, 1, true);
  script->expect(QStringLiteral("message"), QStringLiteral("You can only select listings OR sales, not both"));
  trigger("miExportListings");
  // Just the two messages were shown: each refusal comes before a chooser or a save prompt could
  // open.
  EXPECT_EQ(script->seen().size(), 2u);
}

TEST_F(GalleryExports, ExportListingsWritesTheTickedRowsWithTheChosenFields) {
  // Listing 3 is ticked before listing 1, so its row must come first in the file. Its blank
  // reference gives an empty first cell and its price is 100000 * 3 = 300000.
  gallery().SetTicked(0, 3, true);
  gallery().SetTicked(0, 1, true);
  QStringList offered;
  whenShown<TfUpdateContactsExport>([&offered](TfUpdateContactsExport *f) {
    auto *tree = f->findChild<QTreeWidget *>("tvFields");
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      offered << tree->topLevelItem(i)->text(0);
    // Applies the first template, which the next line then replaces with the test's own three
    // fields.
    f->findChild<QComboBox *>("cbTemplates")->activated(0);  // "Standard"
    f->SetSelectedFields({"Listings.Ref", "Prop.Street", "Listings.CurrPrice"});
    f->findChild<QCheckBox *>("cbStripCommas")->setChecked(false);
    f->findChild<QPushButton *>("bbOK")->click();
  });
  const QString file = out.filePath("listings.csv");
  script->expect(QStringLiteral("saveFile"), QStringLiteral("Export as Comma Seperated Values")).answer(kivo::Ok, file);
  trigger("miExportListings");
  // These names are the prefixes that a field in a template or a saved list may have here.
  EXPECT_EQ(offered, (QStringList{"Listings", "Prop", "Vendor", "AdText", "Spers", "Spers2"}));
  // Tick order; the comma kept inside its quoted cell since "Strip Commas" was off.
  EXPECT_EQ(readFile(file),
            "Listings.Ref,Prop.Street,Listings.CurrPrice\r\n,\"Rata Street\",300000\r\n"
            "1001,\"Kauri Road, East\",100000\r\n");
}

// No save prompt is scripted, because Cancel in the chooser has to end the export before a file is
// asked for.
TEST_F(GalleryExports, CancelledChooserWritesNothing) {
  gallery().SetTicked(0, 1, true);
  whenShown<TfUpdateContactsExport>(
      [](TfUpdateContactsExport *f) { f->findChild<QPushButton *>("bbCancel")->click(); });
  trigger("miExportListings");
  EXPECT_TRUE(QDir(out.path()).isEmpty());
}

TEST_F(GalleryExports, PilotDbTargetWithoutConverterSaysSo) {
  gallery().SetTicked(0, 2, true);
  whenShown<TfUpdateContactsExport>([](TfUpdateContactsExport *f) {
    f->SetSelectedFields({"Listings.Ref"});
    // This target asks for no file name: it writes two fixed names into its own folder.
    f->findChild<QComboBox *>("cbExportTo")->setCurrentIndex(1);
    f->findChild<QPushButton *>("bbOK")->click();
  });
  script->expect(QStringLiteral("message"), QStringLiteral("No Palm-DB converter is set up"));
  trigger("miExportListings");
  // Both files are written before the converter is missed, so they remain after the message. The
  // data file heads its column with the full "Listings.Ref", while the header file names the field
  // just "Ref".
  EXPECT_EQ(readFile(PilotDbFolder() + "kivo.csv"), "Listings.Ref\r\n2002\r\n");
  EXPECT_EQ(readFile(PilotDbFolder() + "pilotdbheader.txt"), "title \"Listings\"\r\nfield Ref string 30\r\n");
}

// Runs the export twice over the same ticked rows, first cancelled and then to the end, with an
// older file in place. The old text must survive the first run and be gone after the second.
TEST_F(GalleryExports, BrackleyReplacesTheFileOnlyWhenTheRunCompletes) {
  const QString file = out.filePath("ForSale.csv");
  {
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old rows\r\n");
  }
  gallery().SetTicked(0, 2, true);
  gallery().SetTicked(0, 3, true);
  // Copies the ticked rows into ReportDS()->Tmp, the table the exporter works through, so it must
  // come before each exporter is started.
  ASSERT_TRUE(gallery().CreateTmpFile());
  ASSERT_EQ(ReportDS()->Tmp.recordCount(), 2);
  {
    // Cancelled at the first row: the earlier file stays whole. The begin step answers events
    // once before the row loop starts, so the cancel is posted from there to land in the loop.
    TfBrackleyDataExporter exporter;
    exporter.SetFileName(file);
    exporter.show();
    QMetaObject::invokeMethod(
        &exporter,
        [&exporter] {
          QMetaObject::invokeMethod(
              &exporter, [&exporter] { exporter.aCancel()->trigger(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // The export runs inside the button's click, so this call returns only when the run has ended,
    // and the checks below see its final state.
    QTest::mouseClick(exporter.findChild<QPushButton *>("bbBegin"), Qt::LeftButton);
    EXPECT_TRUE(exporter.Cancelled());
    EXPECT_FALSE(exporter.Written());
    EXPECT_EQ(readFile(file), "old rows\r\n");
  }
  // A new exporter carries no cancel over from the first. ProcessAllRows is called directly, so
  // this one needs neither a window nor a click.
  TfBrackleyDataExporter exporter;
  exporter.SetFileName(file);
  exporter.ProcessAllRows();
  ASSERT_TRUE(exporter.Written());
  const QStringList lines = readFile(file).split("\r\n");
  // Two rows make four parts: the column heads, the two rows, and the empty text after the last
  // "\r\n".
  ASSERT_EQ(lines.size(), 4) << readFile(file).toStdString();
  EXPECT_EQ(lines[0], BrackleyColumns().join(','));
  EXPECT_TRUE(lines[1].startsWith("2002,,Raviredo,Home,Priced,200000,,,Exclusive,,Current,")) << lines[1].toStdString();
  // A listing without a reference is still exported: its first cell is empty and the third says
  // "No Reference".
  EXPECT_TRUE(lines[2].startsWith(",,No Reference,Home,Priced,300000,")) << lines[2].toStdString();
  EXPECT_TRUE(lines[1].contains(",Listing,")) << lines[1].toStdString();
  EXPECT_TRUE(exporter.ErrorLog().isEmpty());
}

// A row that fails must leave no half-written line, must not stop the rows after it, and must be
// counted and logged.
TEST_F(GalleryExports, BrackleyLeavesAFailingRowOutWholeAndLogsIt) {
  gallery().SetTicked(0, 1, true);
  gallery().SetTicked(0, 2, true);
  ASSERT_TRUE(gallery().CreateTmpFile());
  // Both rows are in the temporary table before listing 1 is deleted, so the exporter still comes
  // to it and fails on it.
  ASSERT_EQ(ReportDS()->Tmp.recordCount(), 2);
  // Listing 1 goes after it was ticked: its row cannot be read.
  db::ExecQuery(QStringLiteral("DELETE FROM listings WHERE code = ?"), QStringLiteral("KIVO"), {1});
  const QString file = out.filePath("ForSale.csv");
  TfBrackleyDataExporter exporter;
  exporter.SetFileName(file);
  QString shown;
  // After a run with errors the log opens in a text viewer. The callback keeps its text and closes
  // it, and shown stays empty if no viewer came up.
  whenShown<TfVewTextFile>([&shown](TfVewTextFile *v) {
    shown = v->Text();
    v->close();
  });
  exporter.ProcessAllRows();
  ASSERT_TRUE(exporter.Written());
  const QStringList lines = readFile(file).split("\r\n");
  // Three parts: the column heads, the one good row, and the empty text after the last line end.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[1].startsWith("2002,")) << lines[1].toStdString();
  ASSERT_EQ(exporter.ErrorLog().size(), 1);
  EXPECT_TRUE(exporter.ErrorLog().front().contains("could not be found")) << exporter.ErrorLog().front().toStdString();
  EXPECT_EQ(exporter.Errors(), 1);
  EXPECT_FALSE(shown.isEmpty());
}

TEST_F(GalleryExports, BrackleyWithoutAFileExportsNothing) {
  // The Toolbox item is there (hidden unless the office is a franchise member); its work:
  ASSERT_NE(gallery().ExtraOptionsMenu()->findChild<QAction *>("miBrackley"), nullptr);
  // With nothing ticked the export stops at this message. With a listing ticked it goes on to the
  // file prompt, and Cancel there must leave the folder empty.
  script->expect(QStringLiteral("message"), QStringLiteral("You need to select atleast one listing"));
  ExportToBrackley(gallery());
  gallery().SetTicked(0, 1, true);
  script->expect(QStringLiteral("saveFile"), QStringLiteral("Brackley Data Exporter")).answer(kivo::Cancel);
  ExportToBrackley(gallery());
  EXPECT_TRUE(QDir(out.path()).isEmpty());
}

}  // namespace SelectionExportsTest
}  // namespace kivo::test

namespace kivo::test {
namespace SelectionExportsTest {

class PocketExport : public GalleryExports {
protected:
  // Call this before the menu item is triggered, since the options form holds up the export until
  // it is answered. The photo count is part of the button's name, so it must be one that the form
  // has a button for.
  void answerOptions(int listingPhotos, bool activeBuyers) {
    whenShown<TfPocketVendaraExport>([listingPhotos, activeBuyers](TfPocketVendaraExport *f) {
      f->findChild<QRadioButton *>(QStringLiteral("rbListingPhotos%1").arg(listingPhotos))->click();
      f->findChild<QRadioButton *>(activeBuyers ? "rbActiveBuyers" : "rbNoContacts")->click();
      f->findChild<QPushButton *>("bbOK")->click();
    });
  }
  // Makes a picture twice as wide as high, so that the later size check can tell scaling in
  // proportion from stretching.
  void picture(const QString &relative) {
    QImage image(800, 400, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::blue);
    // QImage::save does not create folders, and "Pic2/1001.jpg" needs one.
    QDir().mkpath(QFileInfo(pictures.filePath(relative)).absolutePath());
    ASSERT_TRUE(image.save(pictures.filePath(relative), "JPG"));
  }
  static QStringList files() {
    QStringList names = QDir(PrivateWorkFolder("PocketVendara")).entryList(QDir::Files);
    // This sort is by character code, so digits come before capital letters whatever order the
    // folder gives: "1001_1.jpg" before "Listings.xml".
    names.sort();
    return names;
  }
};

// Two photos per listing are asked for. Listing 1001 has one picture in the main folder and one
// under Pic2, which become 1001_1.jpg and 1001_2.jpg. Listing 2002 has none and adds no photo, but
// is still in the listings file.
TEST_F(PocketExport, PhotosAndListingsFileThenNoUtilityMessage) {
  picture("1001.jpg");
  picture("Pic2/1001.jpg");
  // A file left from an earlier export goes.
  QFile stale(PrivateWorkFolder("PocketVendara") + "old.jpg");
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  gallery().SetTicked(0, 1, true);
  gallery().SetTicked(0, 2, true);
  answerOptions(2, false);
  // The transfer utility is looked for last, so the files are complete even though this message
  // ends the export.
  script->expect(QStringLiteral("message"), QStringLiteral("Could not find the Pocket Vendara Transfer Utility"));
  trigger("miPocket");
  EXPECT_EQ(files(), (QStringList{"1001_1.jpg", "1001_2.jpg", "Listings.VendaraListings", "Listings.xml"}));
  const QImage small(PrivateWorkFolder("PocketVendara") + "1001_1.jpg");
  // The width decides: 240 / 800 = 0.3 is less than 180 / 400 = 0.45, so the height becomes 400 *
  // 0.3 = 120.
  EXPECT_EQ(small.size(), QSize(240, 120));  // fits 240 x 180 keeping its shape
  const QString xml = readFile(PrivateWorkFolder("PocketVendara") + "Listings.xml");
  EXPECT_EQ(xml.count("<Listing>"), 2);
  EXPECT_TRUE(xml.contains("<Listings_Ref>1001</Listings_Ref>")) << xml.toStdString();
  EXPECT_TRUE(xml.contains("<Prop_Street>Rata Street</Prop_Street>"));
  // The same text is written under two names, and both must be kept alike.
  EXPECT_EQ(readFile(PrivateWorkFolder("PocketVendara") + "Listings.VendaraListings"), xml);
  EXPECT_EQ(TPocketVendaraExportOptions().ListingPhotos, 2);  // the choices were saved
}

TEST_F(PocketExport, ActiveBuyersOfTheSignedInSalesperson) {
  // Of the three contacts only this one has both status A and salesperson KH; 71 fails on the
  // salesperson and 72 on the status. The "&" in the name checks that text is escaped for XML.
  addRow("CONTACT", {{"Code", 70}, {"Surname", "Buyer & Co"}, {"Status", "A"}, {"Sper", "KH"}, {"Price", 350000}});
  addRow("CONTACT", {{"Code", 71}, {"Surname", "Other"}, {"Status", "A"}, {"Sper", "JB"}});
  addRow("CONTACT", {{"Code", 72}, {"Surname", "Gone"}, {"Status", "X"}, {"Sper", "KH"}});
  gallery().SetTicked(0, 2, true);
  answerOptions(0, true);
  script->expect(QStringLiteral("message"), QStringLiteral("Could not find the Pocket Vendara Transfer Utility"));
  trigger("miPocket");
  const QString xml = readFile(PrivateWorkFolder("PocketVendara") + "Contacts.xml");
  EXPECT_EQ(xml.count("<Contact>"), 1) << xml.toStdString();
  EXPECT_TRUE(xml.contains("<Surname>Buyer &amp; Co</Surname>")) << xml.toStdString();
  EXPECT_EQ(readFile(PrivateWorkFolder("PocketVendara") + "Contacts.VendaraContacts"), xml);
}

TEST_F(PocketExport, CancelledOptionsWriteNothing) {
  gallery().SetTicked(0, 2, true);
  whenShown<TfPocketVendaraExport>([](TfPocketVendaraExport *f) { f->findChild<QPushButton *>("bbCancel")->click(); });
  // No message is scripted: after Cancel the export must not get as far as looking for the
  // transfer utility.
  trigger("miPocket");
  EXPECT_TRUE(files().isEmpty());
}

}  // namespace SelectionExportsTest
}  // namespace kivo::test
