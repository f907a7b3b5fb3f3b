// The Gallery's publishing run on a database: what reaches the work folder and the upload for each
// profile kind, when photos are recorded as online, cancelled exports, archives, and a real upload
// to a loopback FTP server.
#include "ListDataFixture.h"
#include "LoopbackFtpServer.h"

#include "common/PrivateFolder.h"
#include "data/listings/GalleryDS.h"
#include "data/publishing/FtpPublish.h"
#include "data/publishing/PublishProfiles.h"
#include "data/publishing/PublishRun.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <zip.h>

#include <memory>

namespace kivo::test {
namespace PublishRunTest {

// Runs RunInternetPublish against a small database and a real work folder, with hooks in place of
// the title choice, the profile, the exports, the upload and the clock. The fixture makes three
// listings, some with pictures, and its upload hook records what the folder holds at that moment,
// since a run may clear files afterwards. A test picks a profile kind, scripts the dialogs it
// expects, and checks the outcome, the files and the photos recorded as online. The last test
// replaces the upload hook with the real FTP publisher.
QStringList filesIn(const QString &folder) {
  // System and hidden entries are included so that an unexpected leftover shows up too. Sorting by
  // name lets the tests compare whole lists.
  return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The names an archive holds, in its order.
QStringList archiveNames(const QString &path) {
  // An archive that cannot be opened gives one marker entry, so it cannot be mistaken for an empty
  // one.
  QStringList names;
  int error = 0;
  zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!zip)
    return {QStringLiteral("<unreadable>")};
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
    names << QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
  // Closes the archive without writing anything back.
  zip_discard(zip);
  return names;
}

// Sets an environment variable for the test and puts it back after.
class EnvScope {
public:
  // The initialisers save the old state before the body changes the variable. Whether it was set
  // is kept apart from its value, since an unset variable and an empty one are restored
  // differently.
  EnvScope(const char *name, const QString &value)
      : m_name(name), m_was(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name)) {
    qputenv(name, value.toUtf8());
  }
  ~EnvScope() {
    if (m_was)
      qputenv(m_name, m_value);
    else
      qunsetenv(m_name);
  }

private:
  const char *m_name;
  bool m_was;
  QByteArray m_value;
};

class PublishRunTest : public ListDataTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(userData.isValid());
    // Set before the base fixture starts and before the work folder is asked for, so that paths
    // under the user's data folder fall inside the temporary one.
    share = std::make_unique<EnvScope>("XDG_DATA_HOME", userData.path());
    ListDataTest::SetUp();
    setSystemField(QStringLiteral("CompanyName"), QStringLiteral("Harbour Realty"));
    addRow("CONTACT", {{"Code", 900},
                       {"Surname", "Harris"},
                       {"Tit_Init", "Kim"},
                       {"Status", "SP"},
                       {"LinkCode", "KH"},
                       {"EMail", "kim@harbour.example"}});
    addRow("SPERS", {{"LinkCode", "KH"}, {"RealENZNumber", "77"}});
    // Listing n has property 100+n and vendor 200+n, so listing 2 is at 2 Main Street, sold by
    // Vendor 2, for 200000. Listing 3 gets no picture, which later tests rely on.
    for (int code = 1; code <= 3; ++code) {
      addRow("CONTACT", {{"Code", 200 + code}, {"Surname", QStringLiteral("Vendor %1").arg(code)}});
      addRow(
          "PROPERTY",
          {{"Code", 100 + code}, {"St_No", QString::number(code)}, {"Street", "Main Street"}, {"Suburb", "Hamilton"}});
      addRow("LISTINGS", {{"Code", code},
                          {"Ref", ref(code)},
                          {"Property", 100 + code},
                          {"Vendor", 200 + code},
                          {"Status", "A"},
                          {"ListType", "SOL"},
                          {"Category", "R"},
                          {"CurrPrice", 100000 * code},
                          {"ListDate", kToday},
                          {"ListBy", "KH"}});
      addRow("ADTEXT",
             {{"Code", code}, {"Listing", code}, {"AdNo", 0}, {"Heading", QStringLiteral("Home %1").arg(code)}});
    }
    // Listing 1 has pictures 1 and 2, listing 2 picture 1; only listing 1 has an ILS record.
    addJpeg(ref(1), 1);
    addJpeg(ref(1), 2);
    addJpeg(ref(2), 1);
    addRow("REALENZ_MAIN", {{"Ref", ref(1)}, {"ListingType", 1}});
    // The company name was changed above, so the system table is read again; the name goes into
    // the first line of the GLOBE data file.
    dmKivoGlobal()->tSystemFile.refresh();
    Create_ReportDS();
    gallery = std::make_unique<T__dmGallery>();
    gallery->ResetGallerySelection();
    gallery->OpenListings();
    gallery->OpenSales();
    // The path ends in a slash, and the tests append file names to it directly.
    folder = GetInternetPublishDir();
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the module, then the database fixture, and the
    // environment variable last.
    gallery.reset();
    ListDataTest::TearDown();
    share.reset();
  }

  static QString ref(int code) { return QStringLiteral("A000%1").arg(code); }

  // Picture 1 lies in the pictures root and picture n in PicN, so A0001 with n = 2 becomes
  // Pic2/A0001.jpg. It returns void because ASSERT needs that.
  void addJpeg(const QString &name, int n) {
    const QString dir = n == 1 ? pictures.path() : pictures.filePath(QStringLiteral("Pic%1").arg(n));
    ASSERT_TRUE(QDir().mkpath(dir));
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(dir + QStringLiteral("/") + name + QStringLiteral(".jpg"), "JPG"));
  }

  // A profile of the kind whose pictures are full pictures without thumbnails.
  static std::unique_ptr<TKivoIPO> profile(const QString &kind) {
    std::unique_ptr<TKivoIPO> ipo;
    if (kind == QLatin1String("GLOBE"))
      ipo = std::make_unique<TIPO_Globe>();
    else if (kind == QLatin1String("TRADEME")) {
      // Kept under its own type until the three ids are set, as the base pointer does not give
      // access to them here.
      auto tm = std::make_unique<TIPO_TradeMe>();
      tm->ProviderID = QStringLiteral("P12");
      tm->CompanyID = QStringLiteral("C3");
      tm->OfficeID = QStringLiteral("O4");
      ipo = std::move(tm);
    } else if (kind == QLatin1String("REALENZ") || kind == QLatin1String("NALVO"))
      ipo = std::make_unique<TIPO_RealENZ>();
    else
      ipo = std::make_unique<TKivoIPO>();
    ipo->ProfileName = kind;
    ipo->UserName = QStringLiteral("agent");
    ipo->Password = QStringLiteral("Pw-Secret-7319");
    ipo->DataFile = QStringLiteral("ILS77.txt");
    for (TIPOPicture &p : ipo->Pictures) {
      p.UsePic = true;
      p.UseThumb = false;
      p.PicOptions = 3;
    }
    return ipo;
  }

  // Hooks whose upload records what the folder held and answers `uploadOk`.
  TPublishRunHooks hooks(const QString &kind, bool uploadOk = true) {
    TPublishRunHooks h;
    h.chooseTitle = [] { return QStringLiteral("Our site"); };
    h.makeProfile = [kind](const QString &) { return profile(kind); };
    h.showMessages = [this](const QString &text) { shownMessages << text; };
    h.upload = [this, uploadOk](const TKivoIPO &) {
      // Counted so that a test can tell an upload that was never tried from one that failed.
      ++uploads;
      // The listing is taken during the upload, because the folder may look different once the run
      // has returned.
      uploadedFiles = filesIn(folder);
      return uploadOk;
    };
    // A fixed clock makes the archive names predictable: 15 March 2024, 09:05:07 gives
    // 20240315090507 in one kind and 2024-03-15_09-05-07 in another.
    h.now = [] { return QDateTime(QDate(2024, 3, 15), QTime(9, 5, 7)); };
    return h;
  }

  int photosOnline() { return rows(QStringLiteral("PHOTOSONLINE")); }

  QTemporaryDir userData;
  std::unique_ptr<EnvScope> share;
  std::unique_ptr<T__dmGallery> gallery;
  QString folder;
  int uploads = 0;
  QStringList uploadedFiles;
  QStringList shownMessages;
};

using Outcome = TPublishRunResult::Outcome;

TEST_F(PublishRunTest, GlobeWritesTheRecordsAndPicturesAndAsksNothing) {
  ScriptedDialogs d;  // no prompt expected: GLOBE never asks to mark photos
  const TPublishRunResult r = RunInternetPublish(*gallery, {{2, 1}, {}}, hooks(QStringLiteral("GLOBE")));
  EXPECT_EQ(r.outcome, Outcome::Uploaded);
  EXPECT_EQ(r.listings, 2);
  EXPECT_FALSE(r.askedToMark);
  EXPECT_EQ(uploads, 1);
  // Pictures of both listings and the agent's photo slot (KH has none).
  EXPECT_EQ(uploadedFiles, (QStringList{"A0001.jpg", "A0001_2.jpg", "A0002.jpg", "vendara.dat"}));
  const QByteArray data = readAll(folder + QStringLiteral("vendara.dat"));
  EXPECT_TRUE(data.startsWith("1.1;Harbour Realty\r\nA0002\r\n2\r\nMain Street\r\nHamilton\r\n"));
  EXPECT_TRUE(data.contains("\r\nA0001\r\n1\r\nMain Street\r\n"));
  EXPECT_TRUE(data.contains("\r\nHome 2\r\n"));
  EXPECT_TRUE(data.contains("kim@harbour.example\r\nKH\r\n"));
  // The file ends with a line break and a zero byte. The length of 3 is given because a plain C
  // string would stop before the zero.
  EXPECT_TRUE(data.endsWith(QByteArray("\r\n\0", 3)));
  EXPECT_LT(data.indexOf("A0002"), data.indexOf("A0001")) << "records follow the tick order";
  EXPECT_EQ(photosOnline(), 0);
}

TEST_F(PublishRunTest, NothingTickedWarnsAndStillUploadsHeaderAndEnd) {
  ScriptedDialogs d;
  d.expect("message", "Warning: You have not selected anything for uploading");
  const TPublishRunResult r = RunInternetPublish(*gallery, {}, hooks(QStringLiteral("GLOBE")));
  EXPECT_EQ(r.outcome, Outcome::Uploaded);
  EXPECT_EQ(r.listings, 0);
  EXPECT_EQ(uploadedFiles, QStringList{"vendara.dat"});
  // The length of 21 is 18 characters of header, the line break of 2 and the closing zero byte.
  EXPECT_EQ(readAll(folder + QStringLiteral("vendara.dat")), QByteArray("1.1;Harbour Realty\r\n\0", 21));
}

// The file from earlier must survive, so the folder may only be cleared after a title has been
// chosen.
TEST_F(PublishRunTest, NoTitleEndsBeforeTheFolderIsTouched) {
  QFile old(folder + QStringLiteral("earlier.txt"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.close();
  TPublishRunHooks h = hooks(QStringLiteral("GLOBE"));
  h.chooseTitle = [] { return QString(); };
  const TPublishRunResult r = RunInternetPublish(*gallery, {{1}, {}}, h);
  EXPECT_EQ(r.outcome, Outcome::NoTitle);
  EXPECT_EQ(uploads, 0);
  EXPECT_EQ(filesIn(folder), QStringList{"earlier.txt"});
}

// The profile is made and then refused by its kind. That has to happen before the work folder is
// cleared, so the earlier file stays here too.
TEST_F(PublishRunTest, UnsupportedKindWritesAndUploadsNothing) {
  ScriptedDialogs d;
  d.expect("message", "The Profile Type CUSTOMSITE is not yet supported");
  QFile old(folder + QStringLiteral("earlier.txt"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.close();
  const TPublishRunResult r = RunInternetPublish(*gallery, {{1}, {}}, hooks(QStringLiteral("CUSTOMSITE")));
  EXPECT_EQ(r.outcome, Outcome::Refused);
  EXPECT_EQ(uploads, 0);
  EXPECT_EQ(filesIn(folder), QStringList{"earlier.txt"});
}

TEST_F(PublishRunTest, IlsFailedUploadMarksAndAsksNothing) {
  // With an office id set, the warning tested in MissingOfficeIdWarnsAndGoesOn does not come.
  kivoIni().writeString(QStringLiteral("ListingEnquiry"), QStringLiteral("RealENZOfficeID"), QStringLiteral("501"));
  ScriptedDialogs d;  // "Mark photos as online?" must not come
  const TPublishRunResult r =
      RunInternetPublish(*gallery, {{1, 2}, {}}, hooks(QStringLiteral("REALENZ"), /*uploadOk=*/false));
  EXPECT_EQ(r.outcome, Outcome::UploadFailed);
  EXPECT_FALSE(r.askedToMark);
  EXPECT_EQ(photosOnline(), 0);
  // Listing 2 has no ILS record, so it is passed over with a message. That alone does not stop the
  // run; the outcome comes from the upload.
  EXPECT_EQ(r.messages, QStringList{"A0002 No ILS Record for, ignoring "});
  EXPECT_EQ(shownMessages.size(), 1);
}

TEST_F(PublishRunTest, IlsSecondRunAfterMarkingPreparesNoMarkedPicture) {
  kivoIni().writeString(QStringLiteral("ListingEnquiry"), QStringLiteral("RealENZOfficeID"), QStringLiteral("501"));
  {
    ScriptedDialogs d;
    d.expect("message", "Mark photos as online?").answer(Yes);
    const TPublishRunResult r = RunInternetPublish(*gallery, {{1, 2}, {}}, hooks(QStringLiteral("REALENZ")));
    EXPECT_EQ(r.outcome, Outcome::Uploaded);
    EXPECT_EQ(uploadedFiles, (QStringList{"A0001-1.jpg", "A0001-2.jpg", "ILS77.txt"}));
    // Listing 2 has no ILS record: its picture is neither prepared nor marked.
    EXPECT_EQ(r.marked, 2);
  }
  EXPECT_EQ(photosOnline(), 2);
  // Read before the second run, which writes the same file again and is compared with this copy.
  const QByteArray firstRecord = readAll(folder + QStringLiteral("ILS77.txt"));
  {
    ScriptedDialogs d;
    // The question is asked even though the second run has no picture left to send.
    d.expect("message", "Mark photos as online?").answer(No);
    const TPublishRunResult r = RunInternetPublish(*gallery, {{1, 2}, {}}, hooks(QStringLiteral("REALENZ")));
    EXPECT_EQ(r.marked, 0);
  }
  // Both pictures of A0001 were marked by the first run, so neither may be in the folder for this
  // upload.
  EXPECT_EQ(uploadedFiles, QStringList{"ILS77.txt"});
  EXPECT_EQ(readAll(folder + QStringLiteral("ILS77.txt")), firstRecord) << "the record is still written";
  EXPECT_TRUE(firstRecord.startsWith("1|ILS77|A0001|2|"));
  EXPECT_EQ(photosOnline(), 2);
}

// The setting is deliberately not written here. The run warns about it but goes on, and the upload
// is still made once.
TEST_F(PublishRunTest, MissingOfficeIdWarnsAndGoesOn) {
  ScriptedDialogs d;
  d.expect("message", "You have not specified your OfficeID, upload may not be successful");
  d.expect("message", "Mark photos as online?").answer(No);
  const TPublishRunResult r = RunInternetPublish(*gallery, {{1}, {}}, hooks(QStringLiteral("NALVO")));
  EXPECT_EQ(r.outcome, Outcome::Uploaded);
  EXPECT_EQ(uploads, 1);
}

TEST_F(PublishRunTest, CancelledTradeMeExportUploadsNothing) {
  TPublishRunHooks h = hooks(QStringLiteral("TRADEME"));
  // Leaves a half-written file and returns false, so the check for an empty folder shows that the
  // run clears up after a cancel.
  h.exportTradeMe = [](TKivoIPO &, const QString &dir) {
    QFile part(dir + QStringLiteral("P12.dat"));
    EXPECT_TRUE(part.open(QIODevice::WriteOnly));
    return false;  // the user pressed Cancel half way
  };
  ScriptedDialogs d;
  const TPublishRunResult r = RunInternetPublish(*gallery, {{1}, {}}, h);
  EXPECT_EQ(r.outcome, Outcome::Cancelled);
  EXPECT_EQ(uploads, 0);
  EXPECT_TRUE(filesIn(folder).isEmpty());
  EXPECT_EQ(photosOnline(), 0);
}

TEST_F(PublishRunTest, TradeMePacksOneArchiveAndALinkKeepsItsTarget) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const QString target = outside.filePath(QStringLiteral("precious.txt"));
  {
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
  }
  TPublishRunHooks h = hooks(QStringLiteral("TRADEME"));
  // Stands in for the export and writes what a real one would leave: a data file and a picture.
  // Both files are closed when the lambda returns, before they are packed.
  h.exportTradeMe = [&](TKivoIPO &, const QString &dir) {
    // A link planted in the work folder while the export ran.
    EXPECT_TRUE(QFile::link(target, dir + QStringLiteral("planted.txt")));
    QFile data(dir + QStringLiteral("P12.dat"));
    EXPECT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("line\r\n");
    QFile pic(dir + QStringLiteral("P12_C3_A0001-01.jpg"));
    EXPECT_TRUE(pic.open(QIODevice::WriteOnly));
    return true;
  };
  ScriptedDialogs d;
  d.expect("message", "Mark photos as online?").answer(Yes);
  const TPublishRunResult r = RunInternetPublish(*gallery, {{1}, {}}, h);
  EXPECT_EQ(r.outcome, Outcome::Uploaded);
  EXPECT_EQ(r.archive, folder + QStringLiteral("P12_20240315090507.zip"));
  // The data file and the picture have moved into the archive. The link is neither packed nor
  // followed, so it is still in the folder beside the archive.
  EXPECT_EQ(uploadedFiles, (QStringList{"P12_20240315090507.zip", "planted.txt"}));
  EXPECT_EQ(archiveNames(r.archive), (QStringList{"P12.dat", "P12_C3_A0001-01.jpg"}));
  EXPECT_EQ(readAll(target), QByteArray("keep me"));
  // Marked up to the MaxPhotos setting, only the pictures that exist.
  EXPECT_EQ(r.marked, 2);
}

// The REAXML document holds the portal password: neither it nor its archive stays, whatever the
// upload's outcome.
class ReaXmlRunTest : public PublishRunTest, public ::testing::WithParamInterface<bool> {};

// Runs once with an upload that succeeds and once with one that fails.
TEST_P(ReaXmlRunTest, NoDocumentStaysAfterTheUpload) {
  const bool uploadOk = GetParam();
  TPublishRunHooks h = hooks(QStringLiteral("ALLVANE"), uploadOk);
  // The document comes back through the reference and is not written by the export. The run itself
  // makes the .xml file from it, as the archived names below show.
  h.exportReaXml = [](TKivoIPO &, const QString &dir, QByteArray &document) {
    QFile pic(dir + QStringLiteral("A0001-1.jpg"));
    EXPECT_TRUE(pic.open(QIODevice::WriteOnly));
    document = "<?xml version=\"1.0\"?><propertyList password=\"Pw-Secret-7319\"/>";
    return true;
  };
  QString dataFileAtUpload;
  // Copies the fixture's hook before it is replaced. Calling h.upload from inside the new one
  // would call itself without end.
  const auto recordingUpload = h.upload;
  h.upload = [&](const TKivoIPO &ipo) {
    dataFileAtUpload = ipo.DataFile;
    return recordingUpload(ipo);
  };
  ScriptedDialogs d;
  if (uploadOk)
    d.expect("message", "Mark photos as online?").answer(No);
  const TPublishRunResult r = RunInternetPublish(*gallery, {{1}, {}}, h);
  EXPECT_EQ(uploadedFiles, QStringList{"agent_2024-03-15_09-05-07.zip"});
  // The run has replaced the profile's own ILS77.txt with the name of the document by the time the
  // upload starts.
  EXPECT_EQ(dataFileAtUpload, QStringLiteral("agent_2024-03-15_09-05-07.xml"));
  EXPECT_EQ(r.archived, (QStringList{"A0001-1.jpg", "agent_2024-03-15_09-05-07.xml"}));
  // The archive is gone as well as the document, after a failed upload just as after a good one.
  EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(u' ').toStdString();
  EXPECT_EQ(r.askedToMark, uploadOk);
}

INSTANTIATE_TEST_SUITE_P(Upload, ReaXmlRunTest, ::testing::Values(true, false),
                         [](const auto &row) { return std::string(row.param ? "Succeeded" : "Failed"); });

TEST_F(PublishRunTest, CancelledReaXmlExportLeavesNoDocument) {
  TPublishRunHooks h = hooks(QStringLiteral("ALLVANE"));
  h.exportReaXml = [](TKivoIPO &, const QString &dir, QByteArray &) {
    QFile pic(dir + QStringLiteral("A0001-1.jpg"));
    EXPECT_TRUE(pic.open(QIODevice::WriteOnly));
    return false;
  };
  ScriptedDialogs d;
  EXPECT_EQ(RunInternetPublish(*gallery, {{1}, {}}, h).outcome, Outcome::Cancelled);
  EXPECT_EQ(uploads, 0);
  // The picture the export had already written must be cleared too, not only the document.
  EXPECT_TRUE(filesIn(folder).isEmpty());
}

TEST_F(PublishRunTest, PictureErrorEndsTheRunBeforeTheUpload) {
  // A ".jpg" that is no picture at all cannot be converted.
  const QString bad = pictures.filePath(ref(3) + QStringLiteral(".jpg"));
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
  }
  TPublishRunHooks h = hooks(QStringLiteral("GLOBE"));
  // The picture has to be decoded in order to be converted to 8 by 8, which is what brings out the
  // error; a plain copy would not need to read it.
  h.makeProfile = [](const QString &) {
    auto ipo = profile(QStringLiteral("GLOBE"));
    ipo->Pictures[0].PicOptions = 1;  // converted, not copied
    ipo->Pictures[0].PicWidth = 8;
    ipo->Pictures[0].PicHeight = 8;
    return ipo;
  };
  ScriptedDialogs d;
  // Any text that is not empty will do, so the test does not depend on the wording of the picture
  // error.
  d.expect("message", QRegularExpression(QStringLiteral(".+")));
  const TPublishRunResult r = RunInternetPublish(*gallery, {{3}, {}}, h);
  EXPECT_EQ(r.outcome, Outcome::Failed);
  EXPECT_FALSE(r.error.isEmpty());
  EXPECT_EQ(uploads, 0);
}

TEST_F(PublishRunTest, MarkPhotosOnlineSkipsMissingAndMarkedPictures) {
  auto ipo = profile(QStringLiteral("TRADEME"));
  const QDateTime when(QDate(2024, 3, 1), QTime(8, 0));
  // Listing 1 has two pictures, listing 2 has one and listing 3 none, which makes 3.
  EXPECT_EQ(MarkPhotosOnline(*gallery, {{1, 2, 3}, {}}, *ipo, 19, when), 3);
  // A day later nothing new is marked, and the next line checks that the first date was not
  // overwritten.
  EXPECT_EQ(MarkPhotosOnline(*gallery, {{1, 2, 3}, {}}, *ipo, 19, when.addDays(1)), 0);
  EXPECT_EQ(gallery->PhotoOnlineSince(QStringLiteral("TRADEME"), ref(1), 2), when);
  EXPECT_FALSE(gallery->PhotoOnlineSince(QStringLiteral("TRADEME"), ref(3), 1).isValid());
  // The ILS kinds pass over a listing without an ILS record.
  auto ils = profile(QStringLiteral("REALENZ"));
  // Listing 2 does have a picture, so the 0 comes from its missing ILS record.
  EXPECT_EQ(MarkPhotosOnline(*gallery, {{2}, {}}, *ils, 10, when), 0);
}

TEST_F(PublishRunTest, ArchiveHoldsBareNamesAndTheFilesMoveIn) {
  // Created against the order of their names, so the sorted lists below do not just repeat the
  // order of creation.
  for (const char *name : {"b.jpg", "a.dat"}) {
    QFile f(folder + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(name);
  }
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("sub")));
  // The archive is written into the folder being packed and must not end up inside itself.
  const QString archive = folder + QStringLiteral("out.zip");
  EXPECT_EQ(PackFolderIntoArchive(folder, archive), (QStringList{"a.dat", "b.jpg"}));
  EXPECT_EQ(filesIn(folder), QStringList{"out.zip"});
  EXPECT_EQ(archiveNames(archive), (QStringList{"a.dat", "b.jpg"}));
  // Only files are packed; a folder inside the work folder is left where it is.
  EXPECT_TRUE(QDir(folder + QStringLiteral("sub")).exists());
}

TEST_F(PublishRunTest, GlobeRunReachesALoopbackFtpServer) {
  LoopbackFtpServer ftp;
  ASSERT_TRUE(ftp.start()) << ftp.problem().toStdString();
  TPublishRunHooks h = hooks(QStringLiteral("GLOBE"));
  // The server's address is known only once it has started, so the profile is completed here with
  // its host and login.
  h.makeProfile = [&](const QString &) {
    auto ipo = profile(QStringLiteral("GLOBE"));
    ipo->Host = ftp.hostAndPort();
    ipo->UserName = LoopbackFtpServer::writerName();
    ipo->Password = LoopbackFtpServer::writerPassword();
    return ipo;
  };
  QStringList status;
  h.upload = [&](const TKivoIPO &ipo) {
    // The options are made from the profile handed to the upload and the work folder, so this
    // covers the whole way from listing to server.
    TFtpPublisher publisher(PublishOptionsFor(ipo, GetInternetPublishDir()));
    QObject::connect(&publisher, &TFtpPublisher::status, [&](const QString &line) { status << line; });
    return publisher.run();
  };
  ScriptedDialogs d;
  const TPublishRunResult r = RunInternetPublish(*gallery, {{1, 2}, {}}, h);
  EXPECT_EQ(r.outcome, Outcome::Uploaded) << status.join(u'\n').toStdString();
  EXPECT_EQ(filesIn(ftp.home()), (QStringList{"A0001.jpg", "A0001_2.jpg", "A0002.jpg", "vendara.dat"}));
  // The data file ends in a zero byte, so equal contents also show that the transfer did not cut
  // or convert it.
  EXPECT_EQ(readAll(ftp.home() + QStringLiteral("vendara.dat")), readAll(folder + QStringLiteral("vendara.dat")));
  // The password must not appear in any status line, whatever the publisher reports about logging
  // in.
  for (const QString &line : status)
    EXPECT_FALSE(line.contains(LoopbackFtpServer::writerPassword())) << line.toStdString();
}

}  // namespace PublishRunTest
}  // namespace kivo::test
