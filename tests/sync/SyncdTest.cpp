/*
 * Drives a real server process through SyncClient and checks what comes back: packets, files,
 * errors and log lines. All tests but the one for --init and --add-login start the server with
 * settings or switches chosen for the case, connect over loopback and compare the answers with the
 * rows and files the fixture laid down. Tests needing more data add it before the server starts.
 * Expected failures go through errorOf, which turns the exception into a value. Several checks
 * reuse one connection on purpose, because an answer read too short or too far would spoil the
 * next call.
 */
#include "SyncdHarness.h"

#include "common/IniFile.h"
#include "db/Transaction.h"
#include "sync/SyncDataset.h"
#include "sync/SyncError.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

using namespace kivo::sync;
using kivo::sync::test::SyncdFixture;

namespace {

template <typename F>
SyncError errorOf(F &&f) {
  try {
    f();
  } catch (const SyncError &e) {
    return e;
  }
  ADD_FAILURE() << "no SyncError was raised";
  return SyncError(SyncErrorKind::Failed, QString());
}

}  // namespace

// Every method with its arguments in order: the server's trace shows what arrived where, and the
// password appears nowhere.
TEST_F(SyncdFixture, TraceShowsEveryMethodsArgumentsInOrder) {
  ASSERT_TRUE(startServer({QStringLiteral("--trace-calls")}));
  SyncClient c;
  openAndLogin(c, options());
  // A fixed moment, so the expected texts can be spelled out. As text it becomes 10/12/2026
  // 9:05am, with the day before the month and no leading zero on the hour.
  const QDateTime cutoff(QDate(2026, 12, 10), QTime(9, 5));
  c.GetListings(QStringLiteral("AB"), QStringLiteral("RES"), cutoffDateTimeText(cutoff));
  // The comma and quotes inside one argument must not split it. The trace shows it as a single
  // text with its quotes escaped.
  c.GetSalesRefSuburb(QStringLiteral("RE"), cutoffDateTimeText(cutoff), QStringLiteral("Ponsonby,\"Mt Eden\""));
  // Midnight counts as no time of day, so the text is the date alone: 10/12/2026.
  c.GetSalesRef(QStringLiteral("RE"), cutoffDateTimeText(QDateTime(QDate(2026, 12, 10), QTime(0, 0))));
  c.GetAdvertising(cutoffDateText(cutoff.date()), QStringLiteral("AB"));
  // This call sends a real date and time value, traced as 2026-12-10 09:05:00, while GetActivity
  // in the next line sends its cutoff as text.
  c.GetActivityRef(cutoff, 7, QStringLiteral("AB"));
  c.GetActivity(cutoffDateText(cutoff.date()), 7);
  c.GetPicture(QStringLiteral("AB100"), 2);
  c.GetNewPhotos(5, QStringLiteral("AB"), 3);
  c.GetMediaList(QStringLiteral("AB100"));
  // The last argument is the path on the client's side. It is not sent, so the expected trace line
  // holds only the reference and the file name.
  c.GetMediaFile(QStringLiteral("AB100"), QStringLiteral("tour.mp4"), root + QStringLiteral("/got/tour.mp4"));
  c.GetLetters(QStringLiteral("Contacts"), QStringLiteral("*.txt"));
  c.GetThisLetter(QStringLiteral("welcome.txt"), QStringLiteral("Contacts"), root + QStringLiteral("/got/welcome.txt"));
  c.GetReportList();
  c.GetReport(QStringLiteral("listings.qr2"), root + QStringLiteral("/got/listings.qr2"));
  c.GetTaskTemplateList();
  c.GetTaskTemplate(QStringLiteral("NEWL"));
  // One argument is given here, but two arrive: the expected line shows an empty second one.
  c.GetContacts(QStringLiteral("SOL"));
  c.GetCodeData(QStringLiteral("SUBURB"));
  c.close();
  // The company is in lower case because openAndLogin sends it so, and a fixed mark stands in
  // place of the password.
  const QStringList expected = {
      QStringLiteral("trace: Login(\"Office\", \"harbour realty\", <password>, \"*\")"),
      QStringLiteral("trace: GetListings(\"AB\", \"RES\", \"10/12/2026 9:05am\")"),
      QStringLiteral("trace: GetSalesRefSuburb(\"RE\", \"10/12/2026 9:05am\", \"Ponsonby,\\\"Mt Eden\\\"\")"),
      QStringLiteral("trace: GetSalesRef(\"RE\", \"10/12/2026\")"),
      QStringLiteral("trace: GetAdvertising(\"10/12/2026\", \"AB\")"),
      QStringLiteral("trace: GetActivityRef(2026-12-10 09:05:00, 7, \"AB\")"),
      QStringLiteral("trace: GetActivity(\"10/12/2026\", 7)"),
      QStringLiteral("trace: GetPicture(\"AB100\", 2)"),
      QStringLiteral("trace: GetNewPhotos(5, \"AB\", 3)"),
      QStringLiteral("trace: GetMediaList(\"AB100\")"),
      QStringLiteral("trace: GetMediaFile(\"AB100\", \"tour.mp4\")"),
      QStringLiteral("trace: GetLetters(\"Contacts\", \"*.txt\")"),
      QStringLiteral("trace: GetThisLetter(\"welcome.txt\", \"Contacts\")"),
      QStringLiteral("trace: GetReportList()"),
      QStringLiteral("trace: GetReport(\"listings.qr2\")"),
      QStringLiteral("trace: GetTaskTemplateList()"),
      QStringLiteral("trace: GetTaskTemplate(\"NEWL\")"),
      QStringLiteral("trace: GetContacts(\"SOL\", \"\")"),
      QStringLiteral("trace: GetCodeData(\"SUBURB\")"),
  };
  QStringList lines;
  // Trace lines reach the test through a pipe, a little after the calls return. Each round waits
  // up to 50 ms and splits the whole text again, so the loop gives up after about 2.5 seconds, and
  // the comparison then shows which lines are missing.
  for (int i = 0; i < 50 && lines.size() < expected.size(); ++i)
    lines = serverOutput().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(lines, expected);
  // Stopped before the log is read, because serverLog takes only what has already arrived.
  stopServer();
  const QString log = serverLog();
  EXPECT_TRUE(log.contains(QLatin1String("GetCodeData(\"SUBURB\") -> 1 rows"))) << log.toStdString();
  EXPECT_FALSE(QString(serverOutput() + log).contains(QLatin1String(kivo::sync::test::kOfficePassword)));
}

TEST_F(SyncdFixture, ListingsCarryTheirFieldsOriginsPicturesAndMedia) {
  ASSERT_TRUE(startServer());
  SyncClient c;
  openAndLogin(c, options());
  // Ten days back lets in AB100 and AB200, changed two days and one day ago.
  const QString cutoff = cutoffDateTimeText(QDateTime::currentDateTime().addDays(-10));
  const std::optional<SyncPacket> p = c.GetListings(QStringLiteral("AB"), QString(), cutoff);
  ASSERT_TRUE(p.has_value());
  SyncDataset cdsMain;
  cdsMain.assignPacket(p);
  ASSERT_TRUE(cdsMain.isActive());
  EXPECT_EQ(cdsMain.recordCount(), 2) << "CD300 lies outside the filter and the cutoff";
  // "map" is in lower case while the column is Map, so this also checks that field names are found
  // regardless of case.
  for (const char *name : {"Ref", "St_No", "Street", "map", "HasMedia", "HasPic1", "HasPic9", "Pic1ModifiedDate",
                           "Pic9ModifiedDate", "Surname"})
    EXPECT_TRUE(cdsMain.hasField(QString::fromLatin1(name))) << name;
  // An origin reads database, table, field. Fields the server works out itself have no table,
  // which leaves the middle part empty, as in kivo..HasPic1.
  EXPECT_EQ(cdsMain.origin(QStringLiteral("Ref")), QStringLiteral("kivo.Listings.Ref"));
  EXPECT_EQ(cdsMain.origin(QStringLiteral("st_no")), QStringLiteral("kivo.Prop.St_No"));
  EXPECT_EQ(cdsMain.origin(QStringLiteral("Surname")), QStringLiteral("kivo.Vendor.Surname"));
  EXPECT_EQ(cdsMain.origin(QStringLiteral("HasPic1")), QStringLiteral("kivo..HasPic1"));
  // Makes AB100 the current record; the field checks below and the row number used by packetValue
  // depend on it.
  ASSERT_TRUE(cdsMain.locate(QStringLiteral("Ref"), QStringLiteral("AB100")));
  EXPECT_EQ(cdsMain.fieldByName(QStringLiteral("Street")).asString(), QStringLiteral("Kauri Road"));
  EXPECT_EQ(cdsMain.fieldByName(QStringLiteral("Map")).asString(), QStringLiteral("M10"));
  // Each value as the dataset layer gives it: numbers, dates, and empty text as null.
  const std::size_t row = std::size_t(cdsMain.recNo() - 1);
  // Reads the packet directly, past the dataset, to see the type that was sent. The row is recNo()
  // - 1 because records count from 1 and packet rows from 0.
  const auto packetValue = [&](const char *name) {
    return p->rows.at(row).at(p->fieldIndex(QString::fromLatin1(name)));
  };
  // Whole-number columns arrive as double, so code that looks at the type must expect that; toInt
  // still gives 10.
  EXPECT_EQ(packetValue("Property").typeId(), QMetaType::Double);
  EXPECT_EQ(packetValue("Property").toInt(), 10);
  EXPECT_EQ(packetValue("ChangeDate").typeId(), QMetaType::QDate);
  EXPECT_EQ(packetValue("ChangeDate").toDate(), QDate::currentDate().addDays(-2));
  EXPECT_EQ(packetValue("Surname").typeId(), QMetaType::QString);
  EXPECT_FALSE(packetValue("Status").isValid()) << "a column never written is null";
  // AB100 has a media folder, AB100.jpg as picture 1 and Pic2/AB100.bmp as picture 2, but no third
  // picture. The flag for 3 is therefore false and its date null.
  EXPECT_TRUE(cdsMain.fieldByName(QStringLiteral("HasMedia")).asBoolean());
  EXPECT_TRUE(cdsMain.fieldByName(QStringLiteral("HasPic1")).asBoolean());
  EXPECT_TRUE(cdsMain.fieldByName(QStringLiteral("HasPic2")).asBoolean());
  EXPECT_FALSE(cdsMain.fieldByName(QStringLiteral("HasPic3")).asBoolean());
  EXPECT_EQ(cdsMain.fieldByName(QStringLiteral("Pic2ModifiedDate")).asDateTime().date(), QDate::currentDate());
  EXPECT_TRUE(cdsMain.fieldByName(QStringLiteral("Pic3ModifiedDate")).isNull());
  // The category filter, and a null packet closing the dataset again.
  EXPECT_EQ(c.GetListings(QStringLiteral("AB"), QStringLiteral("COM"), cutoff)->rows.size(), 1u);
  // Without a packet the dataset closes, which differs from an open dataset with no rows.
  cdsMain.assignPacket(std::nullopt);
  EXPECT_FALSE(cdsMain.isActive());
  // Sales: by suburb when asked; none for an empty suburb list.
  EXPECT_EQ(c.GetSalesRef(QStringLiteral("RE"), cutoff)->rows.size(), 2u);
  // The suburb is matched regardless of case. Only RE55 is on the property in Ponsonby; RE66 is in
  // Avondale.
  const std::optional<SyncPacket> sales = c.GetSalesRefSuburb(QStringLiteral("RE"), cutoff, QStringLiteral("ponsonby"));
  ASSERT_EQ(sales->rows.size(), 1u);
  for (const char *name : {"Ref", "St_No", "Street", "Suburb", "SaleDate", "StreetShort", "StNoShort", "SuburbShort",
                           "picture", "HasPic1"})
    EXPECT_GE(sales->fieldIndex(QString::fromLatin1(name)), 0) << name;
  EXPECT_EQ(sales->origins.at(sales->fieldIndex(QStringLiteral("Street"))), QStringLiteral("kivo.propSales.Street"));
  // True through the sale's Picture value S55, as no picture file is named RE55.
  EXPECT_TRUE(sales->rows.at(0).at(sales->fieldIndex(QStringLiteral("HasPic1"))).toBool());
  // An empty suburb text matches nothing here, whereas GetSalesRef, which takes no suburb,
  // returned both sales.
  EXPECT_EQ(c.GetSalesRefSuburb(QStringLiteral("RE"), cutoff, QString())->rows.size(), 0u);
  // Adverts and activities lead with the listing's reference.
  const std::optional<SyncPacket> ads = c.GetAdvertising(cutoffDateText(QDate::currentDate()), QStringLiteral("AB"));
  ASSERT_EQ(ads->rows.size(), 1u);
  EXPECT_EQ(ads->fields.at(0).name, QStringLiteral("Ref"));
  const std::optional<SyncPacket> acts =
      c.GetActivityRef(QDateTime::currentDateTime().addDays(-1), 1, QStringLiteral("AB1"));
  ASSERT_EQ(acts->rows.size(), 1u);
  EXPECT_EQ(acts->fields.at(0).name, QStringLiteral("ListingRef"));
  EXPECT_EQ(acts->fields.at(1).name, QStringLiteral("ContactLinkCode"));
  // The activity holds contact number 30, and the server has turned it into that contact's
  // LinkCode.
  EXPECT_EQ(acts->rows.at(0).at(1).toString(), QStringLiteral("SOL1"));
  // Task templates, contacts and code lists.
  const std::optional<SyncPacket> items = c.GetTaskTemplate(QStringLiteral("NEWL"));
  ASSERT_EQ(items->rows.size(), 2u);
  // "Sign" has LineOrder 1 although the fixture stored it second.
  EXPECT_EQ(items->rows.at(0).at(items->fieldIndex(QStringLiteral("Description"))).toString(), QStringLiteral("Sign"));
  EXPECT_EQ(c.GetTaskTemplateList()->fields.size(), 3);
  EXPECT_EQ(c.GetContacts(QStringLiteral("sol"))->rows.size(), 1u);
  EXPECT_EQ(c.GetCodeData(QStringLiteral("STYLE"))->rows.size(), 1u);
  // A status the server does not accept is answered as an error and not as an empty packet.
  EXPECT_EQ(errorOf([&] { c.GetContacts(QStringLiteral("B")); }).kind(), SyncErrorKind::BadArguments);
}

// Listings of many frames: the rows are read as the frames go out, and arrive whole and in order,
// each with its own picture and media values, also with a field dropped from every row.
TEST_F(SyncdFixture, ListingsOfManyFramesArriveWholeInOrder) {
  {
    // All rows are committed together, and the block ends before the server starts, so the server
    // sees the complete set and the table is no longer open here.
    kivo::db::Transaction tx(QStringLiteral("KIVO"));
    kivo::db::Table t(QStringLiteral("LISTINGS"));
    t.open();
    for (int i = 0; i < 1000; ++i) {
      t.append();
      // Codes run from 100 to 1099, clear of the fixture's 1 to 3.
      t.fieldByName(QStringLiteral("Code")).setValue(100 + i);
      // Padded to four digits so that sorting as text equals counting: ZZ0002 comes before ZZ0010.
      t.fieldByName(QStringLiteral("Ref")).setValue(QStringLiteral("ZZ%1").arg(i, 4, 10, QLatin1Char('0')));
      // Alternates the property, so neighbouring rows differ in suburb and a value shifted by one
      // row is noticed.
      t.fieldByName(QStringLiteral("Property")).setValue(i % 2 ? 10 : 11);
      t.fieldByName(QStringLiteral("ChangeDate")).setValue(QDate::currentDate());
      t.post();
    }
    tx.commit();
  }
  // A single picture deep in the run, at row 779. It shows that the picture flags still belong to
  // the right row many frames in.
  ASSERT_TRUE(kivo::sync::test::writeFile(root + QStringLiteral("/pics/Pic3/ZZ0777.jpg"), "\xFF\xD8late"));
  const QString cutoff = cutoffDateTimeText(QDateTime::currentDateTime().addDays(-10));
  // The first pass runs without switches; the second drops Street from each row.
  for (const QString &dropped : {QString(), QStringLiteral("Street")}) {
    ASSERT_TRUE(startServer(dropped.isEmpty() ? QStringList() : QStringList{QStringLiteral("--drop-field"), dropped}));
    SyncClient c;
    openAndLogin(c, options());
    const std::optional<SyncPacket> p = c.GetListings(QString(), QString(), cutoff);
    ASSERT_TRUE(p.has_value());
    ASSERT_EQ(p->rows.size(), 1002u) << "AB100, AB200 and the 1,000 added, over several frames";
    EXPECT_EQ(p->fieldIndex(QStringLiteral("Street")) < 0, !dropped.isEmpty());
    // Looked up in each pass, because dropping Street may move the columns behind it.
    const int ref = p->fieldIndex(QStringLiteral("Ref")), pic3 = p->fieldIndex(QStringLiteral("HasPic3")),
              pic1 = p->fieldIndex(QStringLiteral("HasPic1")), media = p->fieldIndex(QStringLiteral("HasMedia")),
              suburb = p->fieldIndex(QStringLiteral("Suburb"));
    for (std::size_t r = 0; r < p->rows.size(); ++r) {
      const QVariantList &row = p->rows[r];
      // Rows 0 and 1 are AB100 and AB200. Row 2 is then ZZ0000 and row 779 is ZZ0777.
      const QString expected = r < 2 ? QStringLiteral("AB%1").arg((r + 1) * 100)
                                     : QStringLiteral("ZZ%1").arg(int(r - 2), 4, 10, QLatin1Char('0'));
      ASSERT_EQ(row.value(ref).toString().toStdString(), expected.toStdString()) << "row " << r;
      // AB100, in row 0, is the only listing here with a first picture or a media folder.
      EXPECT_EQ(row.value(pic1).toBool(), r == 0) << expected.toStdString();
      EXPECT_EQ(row.value(pic3).toBool(), expected == QLatin1String("ZZ0777")) << expected.toStdString();
      EXPECT_EQ(row.value(media).toBool(), r == 0) << expected.toStdString();
      if (r >= 2) {
        // Row r holds number r - 2, which is odd exactly when r is. Odd numbers were given
        // property 10 in Ponsonby and even ones property 11 in Avondale.
        EXPECT_EQ(row.value(suburb).toString().toStdString(), r % 2 ? "Ponsonby" : "Avondale")
            << expected.toStdString();
      }
    }
    // The next pass starts the server again with the same process object and settings files, so
    // this one has to end first.
    stopServer();
  }
}

// Packets of as many rows as fill whole frames, and one either side: the last frame says no more
// follow (the desk does not wait for a frame that never comes), and every row arrives once, in order.
TEST_F(SyncdFixture, PacketsOfWholeFramesAndOneEitherSideArriveWhole) {
  // Each group has its own prefix, so one reference filter picks out exactly its rows. The sizes
  // lie on and beside multiples of 100 and reach past 500.
  struct Group {
    const char *prefix;
    int rows;
  } groups[] = {{"QA", 1}, {"QB", 99}, {"QC", 100}, {"QD", 101}, {"QE", 200}, {"QF", 499}, {"QG", 500}, {"QH", 501}};
  {
    kivo::db::Transaction tx(QStringLiteral("KIVO"));
    kivo::db::Table t(QStringLiteral("LISTINGS"));
    t.open();
    // The groups hold 2,001 rows together, so the codes run from 5000 to 7000 without a clash. No
    // Property is set, so listings without one have to arrive too.
    int code = 5000;
    for (const Group &g : groups)
      for (int i = 0; i < g.rows; ++i) {
        t.append();
        t.fieldByName(QStringLiteral("Code")).setValue(code++);
        t.fieldByName(QStringLiteral("Ref"))
            .setValue(QStringLiteral("%1%2").arg(QLatin1String(g.prefix)).arg(i, 4, 10, QLatin1Char('0')));
        t.fieldByName(QStringLiteral("ChangeDate")).setValue(QDate::currentDate());
        t.post();
      }
    tx.commit();
  }
  ASSERT_TRUE(startServer());
  // One connection serves all groups. If the client stopped a frame early or waited for one too
  // many, the following call would show it.
  SyncClient c;
  openAndLogin(c, options());
  const QString cutoff = cutoffDateTimeText(QDateTime::currentDateTime().addDays(-10));
  for (const Group &g : groups) {
    SCOPED_TRACE(g.prefix);
    const std::optional<SyncPacket> p = c.GetListings(QString::fromLatin1(g.prefix), QString(), cutoff);
    ASSERT_TRUE(p.has_value());
    ASSERT_EQ(p->rows.size(), std::size_t(g.rows));
    const int ref = p->fieldIndex(QStringLiteral("Ref"));
    for (int i = 0; i < g.rows; ++i)
      ASSERT_EQ(p->rows[std::size_t(i)].value(ref).toString(),
                QStringLiteral("%1%2").arg(QLatin1String(g.prefix)).arg(i, 4, 10, QLatin1Char('0')))
          << "row " << i;
  }
  // Nothing of the filter: the packet's fields and no rows.
  const std::optional<SyncPacket> none = c.GetListings(QStringLiteral("QZ"), QString(), cutoff);
  // No match still gives a packet with its fields, which a caller can tell from no packet at all.
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->rows.empty());
  EXPECT_GE(none->fieldIndex(QStringLiteral("Ref")), 0);
  stopServer();
}

TEST_F(SyncdFixture, FilesArriveWholeAndNamesOutsideTheFoldersAreRefused) {
  ASSERT_TRUE(startServer());
  SyncClient c;
  openAndLogin(c, options());
  // The reference is given in lower case, the file on disk is AB100.jpg, and it must still be
  // found.
  EXPECT_EQ(c.GetPicture(QStringLiteral("ab100"), 1), QByteArray("\xFF\xD8jpeg-one"));
  EXPECT_EQ(c.GetPicture(QStringLiteral("AB100"), 2), QByteArray("BMpicture-two"));
  // A picture that does not exist gives empty bytes and no error, unlike picture number 10 further
  // down.
  EXPECT_TRUE(c.GetPicture(QStringLiteral("AB100"), 3).isEmpty());
  // File names come back as one text, sorted, with CR LF between them and none at the end.
  EXPECT_EQ(c.GetMediaList(QStringLiteral("AB100")), QStringLiteral("plan.pdf\r\ntour.mp4"));
  EXPECT_EQ(c.GetNewPhotos(1, QStringLiteral("AB"), 2), QStringLiteral("AB100"));
  // The folder is found regardless of case, and the pattern leaves out notes.doc.
  EXPECT_EQ(c.GetLetters(QStringLiteral("contacts"), QStringLiteral("*.txt")), QStringLiteral("welcome.txt"));
  EXPECT_EQ(c.GetReportList(), QStringLiteral("listings.qr2"));
  // 3 MiB comes in chunks into a temporary file, renamed over the old one when complete.
  const QString target = root + QStringLiteral("/got/plan.pdf");
  kivo::sync::test::writeFile(target, "old");
  ASSERT_TRUE(c.GetMediaFile(QStringLiteral("AB100"), QStringLiteral("plan.pdf"), target));
  QFile got(target);
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  // Compared inside EXPECT_TRUE, so a failure does not print 3 MiB of bytes as EXPECT_EQ would.
  EXPECT_TRUE(got.readAll() == bigMedia);
  // A file that is not there is an ordinary answer, false, and must leave no empty file at the
  // target.
  EXPECT_FALSE(c.GetMediaFile(QStringLiteral("AB100"), QStringLiteral("missing.pdf"), root + QStringLiteral("/got/m")));
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/got/m")));
  // Each name breaks the rule for plain file names in its own way, and each is tried on reports,
  // letters and media below.
  struct {
    const char *name;
    const char *file;
  } refused[] = {{"parent", "../secret.txt"}, {"absolute", "/etc/passwd"}, {"backslash", "a\\b"},
                 {"control", "a\x01.txt"},    {"dot-dot", ".."},           {"empty", ""}};
  for (const auto &r : refused) {
    SCOPED_TRACE(r.name);
    const QString file = QString::fromLatin1(r.file);
    EXPECT_EQ(errorOf([&] { c.GetReport(file, root + QStringLiteral("/got/r")); }).kind(), SyncErrorKind::Refused);
    EXPECT_EQ(
        errorOf([&] { c.GetThisLetter(file, QStringLiteral("Contacts"), root + QStringLiteral("/got/r")); }).kind(),
        SyncErrorKind::Refused);
    EXPECT_EQ(errorOf([&] { c.GetMediaFile(QStringLiteral("AB100"), file, root + QStringLiteral("/got/r")); }).kind(),
              SyncErrorKind::Refused);
  }
  // The folder argument is checked as well as the file name: letters/../secret.txt exists, so only
  // the check keeps it from being sent.
  EXPECT_EQ(errorOf([&] {
              c.GetThisLetter(QStringLiteral("secret.txt"), QStringLiteral(".."), root + QStringLiteral("/r"));
            }).kind(),
            SyncErrorKind::Refused);
  EXPECT_EQ(errorOf([&] { c.GetPicture(QStringLiteral("../secret"), 1); }).kind(), SyncErrorKind::Refused);
  // A link inside a folder may not lead out of it.
  ASSERT_TRUE(QFile::link(root + QStringLiteral("/secret.txt"), root + QStringLiteral("/letters/Contacts/link.txt")));
  EXPECT_EQ(errorOf([&] {
              c.GetThisLetter(QStringLiteral("link.txt"), QStringLiteral("Contacts"), root + QStringLiteral("/got/r"));
            }).kind(),
            SyncErrorKind::Refused);
  // The pictures are numbered 1 to 9, so 10 is a bad argument and not a missing picture.
  EXPECT_EQ(errorOf([&] { c.GetPicture(QStringLiteral("AB100"), 10); }).kind(), SyncErrorKind::BadArguments);
  // All the refused calls above aimed at this one path or at /r, and a refusal must not have
  // created it.
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/got/r")));
  // After all that the connection still serves.
  EXPECT_EQ(c.GetReportList(), QStringLiteral("listings.qr2"));
}

// A media file of many chunks, more than the connection reads ahead, whose last chunk is short:
// it arrives byte for byte, also over TLS, and a second fetch on the same connection does too.
TEST_F(SyncdFixture, LargeMediaFileArrivesByteIdentical) {
  // 22,032,441 bytes, which is 21 full blocks of 1 MiB and a last piece of 12,345.
  const qint64 size = 21 * 1024 * 1024 + 12345;
  QFile big(root + QStringLiteral("/media/AB100/walkthrough.mov"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  QCryptographicHash sent(QCryptographicHash::Sha256);
  QByteArray block(1024 * 1024, Qt::Uninitialized);
  // The starting value of a small shift-and-xor generator, fixed so that each run writes the same
  // bytes. The data has no short repeating pattern, so a lost, doubled or swapped chunk changes
  // the hash.
  quint32 x = 2463534242u;
  for (qint64 written = 0; written < size;) {
    for (char &ch : block) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      ch = char(x);
    }
    // Cuts the last block to what is left, 12,345 bytes; before that the full block is used.
    const QByteArray part = block.left(qsizetype(qMin<qint64>(block.size(), size - written)));
    ASSERT_EQ(big.write(part), part.size());
    // Hashed as it is written, so the file need not be held in memory for the comparison.
    sent.addData(part);
    written += part.size();
  }
  // Closing writes out buffered bytes before the server opens the file.
  big.close();
  kivo::sync::test::TestCertificates certs;
  ASSERT_TRUE(certs.make(root)) << "openssl could not make the test certificates";
  // RequireTls is 0 here, so this one server takes both the plain and the encrypted pass.
  ASSERT_TRUE(startServer({}, certs.serverCert, certs.serverKey));
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "TLS" : "plain");
    SyncConnectOptions o = options(tls);
    o.caCertificates = QSslCertificate::fromPath(certs.caCert);
    SyncClient c;
    openAndLogin(c, o);
    // The second fetch would fail or differ if the first had left unread bytes on the connection.
    for (int round = 0; round < 2; ++round) {
      const QString target = root + QStringLiteral("/got/walkthrough%1.mov").arg(round);
      ASSERT_TRUE(c.GetMediaFile(QStringLiteral("AB100"), QStringLiteral("walkthrough.mov"), target));
      QFile got(target);
      ASSERT_TRUE(got.open(QIODevice::ReadOnly));
      EXPECT_EQ(got.size(), size);
      QCryptographicHash received(QCryptographicHash::Sha256);
      ASSERT_TRUE(received.addData(&got));
      EXPECT_EQ(received.result().toHex(), sent.result().toHex());
      got.close();
      QFile::remove(target);
    }
    // The connection is in step after the large answers.
    EXPECT_EQ(c.GetMediaList(QStringLiteral("AB100")), QStringLiteral("plan.pdf\r\ntour.mp4\r\nwalkthrough.mov"));
  }
}

TEST_F(SyncdFixture, LoginComesFirstAndRefusalsArePaced) {
  ASSERT_TRUE(startServer());
  SyncClient c;
  // Opened without a login, to show that a call is then answered with NotLoggedIn while the
  // connection stays usable for the logins below.
  c.open(options());
  EXPECT_EQ(errorOf([&] { c.GetReportList(); }).kind(), SyncErrorKind::NotLoggedIn);
  QElapsedTimer clock;
  clock.start();
  for (int i = 1; i <= 3; ++i) {
    const SyncError e = errorOf([&] {
      c.Login(QStringLiteral("Office"), QString::fromLatin1(kivo::sync::test::kOfficeCompany), QStringLiteral("WRONG"),
              QStringLiteral("*"));
    });
    EXPECT_EQ(e.kind(), SyncErrorKind::Refused) << i;
  }
  // Three refusals of one second each, with 100 ms allowed for timers that fire slightly early.
  EXPECT_GE(clock.elapsed(), 2900) << "each refusal answers after a second";
  // The third refusal closed the connection.
  EXPECT_EQ(errorOf([&] { c.GetReportList(); }).kind(), SyncErrorKind::Connection);
  // Bad arguments are answered as such.
  SyncClient d;
  openAndLogin(d, options());
  EXPECT_EQ(errorOf([&] {
              // call() sends the values as given, so it can pass what the typed methods would not
              // allow: a text for the picture number, no arguments at all, or a cutoff that is no
              // date.
              d.call(QStringLiteral("GetPicture"), {QStringLiteral("AB100"), QStringLiteral("one")});
            }).kind(),
            SyncErrorKind::BadArguments);
  EXPECT_EQ(errorOf([&] { d.call(QStringLiteral("GetReport"), {}); }).kind(), SyncErrorKind::BadArguments);
  EXPECT_EQ(errorOf([&] {
              d.call(QStringLiteral("GetListings"), {QString(), QString(), QStringLiteral("soon")});
            }).kind(),
            SyncErrorKind::BadArguments);
  EXPECT_EQ(errorOf([&] { d.call(QStringLiteral("DropTables"), {}); }).kind(), SyncErrorKind::UnknownMethod);
  // Each call has its log line; refused passwords appear in none.
  stopServer();
  const QString log = serverLog();
  // Only the three wrong logins match. The good one by the second client was sent in lower case
  // and was not refused.
  EXPECT_EQ(log.count(QLatin1String("Login(\"Office\", \"Harbour Realty\", <password>, \"*\") -> refused")), 3)
      << log.toStdString();
  // Arguments of an unknown method are logged only as dots.
  EXPECT_TRUE(log.contains(QLatin1String("DropTables(...) -> unknown-method")));
  EXPECT_FALSE(log.contains(QLatin1String("WRONG")));
}

TEST_F(SyncdFixture, TestSwitchesGiveEachErrorKind) {
  // Each switch shows on a different call, so one server covers three cases. The Ref field is
  // dropped on the whole server and is checked on a sales packet.
  ASSERT_TRUE(
      startServer({QStringLiteral("--fail-method"), QStringLiteral("GetListings"), QStringLiteral("--unknown-method"),
                   QStringLiteral("GetActivityRef"), QStringLiteral("--drop-field"), QStringLiteral("Ref")}));
  SyncClient c;
  openAndLogin(c, options());
  const QString cutoff = cutoffDateTimeText(QDateTime::currentDateTime().addDays(-10));
  const SyncError failed = errorOf([&] { c.GetListings(QString(), QString(), cutoff); });
  EXPECT_EQ(failed.kind(), SyncErrorKind::Failed);
  EXPECT_TRUE(failed.message().contains(QLatin1String("GetListings")));
  EXPECT_EQ(errorOf([&] { c.GetActivityRef(QDateTime::currentDateTime(), 1, QString()); }).kind(),
            SyncErrorKind::UnknownMethod);
  // A negative index means the packet has no such field. The call itself succeeds.
  EXPECT_LT(c.GetSalesRef(QString(), cutoff)->fieldIndex(QStringLiteral("Ref")), 0);
  stopServer();
  // The switches are read at start, so another case needs another server. 300,000 bytes leave room
  // for the login but are far fewer than the 3,145,745 of plan.pdf, so the connection breaks in
  // the middle of the file.
  ASSERT_TRUE(startServer({QStringLiteral("--close-after-bytes"), QStringLiteral("300000")}));
  SyncClient d;
  openAndLogin(d, options());
  const QString target = root + QStringLiteral("/got/plan.pdf");
  // Gives the broken transfer something to lose: the target must still hold these bytes
  // afterwards.
  kivo::sync::test::writeFile(target, "old");
  EXPECT_EQ(errorOf([&] { d.GetMediaFile(QStringLiteral("AB100"), QStringLiteral("plan.pdf"), target); }).kind(),
            SyncErrorKind::Connection);
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray("old")) << "a broken transfer leaves the old file whole";
}

TEST_F(SyncdFixture, IdleAndConnectTimeOuts) {
  ASSERT_TRUE(startServer({QStringLiteral("--delay-ms"), QStringLiteral("2000")}));
  SyncClient c;
  SyncConnectOptions o = options();
  // Much shorter than the server's delay of 2,000 ms. The login has to succeed under this limit
  // too, so the test counts on the delay not holding up the login.
  o.idleTimeoutMs = 400;
  openAndLogin(c, o);
  QElapsedTimer clock;
  clock.start();
  const SyncError idle = errorOf([&] { c.GetReportList(); });
  EXPECT_EQ(idle.kind(), SyncErrorKind::Timeout);
  // Less than the server's delay, so the client gave up by its own clock and did not wait for the
  // answer.
  EXPECT_LT(clock.elapsed(), 1800);
  // A timed-out connection is closed, since the late answer could otherwise be taken for the
  // answer to the next call.
  EXPECT_FALSE(c.isOpen());
  // A call made while another waits is refused, not nested.
  SyncClient d;
  openAndLogin(d, options());
  QString nested;
  // Fires while GetReportList below is waiting, which works because that wait keeps the event loop
  // running. The error is caught inside the lambda, as an exception must not travel through Qt's
  // event loop.
  QTimer::singleShot(200, [&] {
    try {
      d.GetMediaList(QStringLiteral("AB100"));
    } catch (const SyncError &e) {
      nested = e.kind() == SyncErrorKind::Busy ? QStringLiteral("busy") : e.message();
    }
  });
  // The outer call must still get its own answer, about two seconds later, in spite of the refused
  // one.
  EXPECT_EQ(d.GetReportList(), QStringLiteral("listings.qr2"));
  EXPECT_EQ(nested, QStringLiteral("busy"));
  // A server that accepts but never greets.
  QTcpServer silent;
  // The system completes the TCP connection for a listening socket without any code here
  // answering. The connect time-out must therefore also cover the wait for the server's greeting.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  SyncConnectOptions s = options();
  s.port = silent.serverPort();
  s.connectTimeoutMs = 300;
  SyncClient e;
  clock.restart();
  EXPECT_EQ(errorOf([&] { e.open(s); }).kind(), SyncErrorKind::Timeout);
  EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(SyncdFixture, TlsWithAuthorityFingerprintsAndRefusals) {
  kivo::sync::test::TestCertificates certs;
  ASSERT_TRUE(certs.make(root)) << "openssl could not make the test certificates";
  // RequireTls=1, which the plain attempt further down depends on.
  ASSERT_TRUE(startServer({}, certs.serverCert, certs.serverKey, true));
  // Signed by an authority the client trusts.
  SyncConnectOptions trusted = options(true);
  trusted.caCertificates = QSslCertificate::fromPath(certs.caCert);
  SyncClient a;
  openAndLogin(a, trusted);
  EXPECT_TRUE(a.connection().isEncrypted());
  EXPECT_EQ(a.GetReportList(), QStringLiteral("listings.qr2"));
  // Taken from a connection already verified through the authority, and used as the reference for
  // the checks that follow.
  const QString fingerprint = a.connection().peerSha256();
  a.close();
  // Without the authority: silent runs accept nothing; a person accepts the fingerprint.
  SyncClient b;
  const SyncError untrusted = errorOf([&] { b.open(options(true)); });
  EXPECT_EQ(untrusted.kind(), SyncErrorKind::Certificate);
  // The message carries the fingerprint, so a person can compare it with the one shown at the
  // server.
  EXPECT_TRUE(untrusted.message().contains(fingerprint));
  SyncConnectOptions asking = options(true);
  QString shown;
  // Called with the fingerprint of a certificate that could not be verified; returning true lets
  // the connection go on.
  asking.acceptNewCertificate = [&](const QString &sha, const QString &) {
    shown = sha;
    return true;
  };
  openAndLogin(b, asking);
  EXPECT_EQ(shown, fingerprint);
  // Gives the caller the accepted fingerprint, which it can keep and use as a pin, as the next
  // options do.
  EXPECT_EQ(b.connection().acceptedSha256(), fingerprint);
  b.close();
  SyncConnectOptions pinned = options(true);
  // Passed in upper case, whatever case peerSha256 returns, because the case of the hex digits
  // must not matter.
  pinned.pinnedSha256 = fingerprint.toUpper();
  openAndLogin(b, pinned);
  b.close();
  // Plain to a server that takes encrypted connections only.
  const SyncError plain = errorOf([&] { b.open(options(false)); });
  // The client receives the server's own reason and not just a dropped connection.
  EXPECT_EQ(plain.kind(), SyncErrorKind::Refused);
  EXPECT_TRUE(plain.message().contains(QLatin1String("encrypted (TLS) connections only")));
  stopServer();
  // The office's certificate changed: the pinned fingerprint refuses it.
  ASSERT_TRUE(startServer({}, certs.otherCert, certs.otherKey, false));
  // The restarted server may listen on another port, and these options still hold the earlier one.
  pinned.port = trusted.port = port;
  const SyncError changed = errorOf([&] { b.open(pinned); });
  EXPECT_EQ(changed.kind(), SyncErrorKind::Certificate);
  // The wording sets a changed certificate apart from one that is merely unknown.
  EXPECT_TRUE(changed.message().contains(QLatin1String("changed")));
  // The same server still takes plain connections when not told otherwise.
  openAndLogin(b, options(false));
  EXPECT_FALSE(b.connection().isEncrypted());
  b.close();
  stopServer();
  // TLS to a server without a certificate.
  ASSERT_TRUE(startServer());
  trusted.port = port;
  const SyncError noTls = errorOf([&] { b.open(trusted); });
  // Reported as a connection problem and not a certificate one, since no certificate was ever
  // offered.
  EXPECT_EQ(noTls.kind(), SyncErrorKind::Connection);
  EXPECT_TRUE(noTls.message().contains(QLatin1String("may not offer encrypted connections")))
      << noTls.message().toStdString();
}

TEST_F(SyncdFixture, InitAndAddLoginWriteOwnerOnlySettings) {
  // The folder "new" does not exist yet, so --init has to create it along with the settings, key
  // and certificate.
  const QString config = root + QStringLiteral("/new/kivo-syncd.ini");
  QString out;
  ASSERT_EQ(runSyncd({QStringLiteral("--config"), config, QStringLiteral("--init")}, {}, out), 0) << out.toStdString();
  const QString cert = root + QStringLiteral("/new/kivo-syncd-cert.pem");
  const QList<QSslCertificate> made = QSslCertificate::fromPath(cert);
  ASSERT_EQ(made.size(), 1);
  QStringList pairs;
  // A SHA-256 digest is 32 bytes, so 64 hex digits. The loop cuts them into 32 pairs, joined by
  // colons in the form --init prints.
  const QByteArray hex = made.first().digest(QCryptographicHash::Sha256).toHex().toUpper();
  for (int i = 0; i < hex.size(); i += 2)
    pairs << QString::fromLatin1(hex.mid(i, 2));
  EXPECT_TRUE(out.contains(pairs.join(QLatin1Char(':')))) << out.toStdString();
  // All rights of group and others together; none of them may be set on the settings file or the
  // private key.
  const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  for (const QString &f : QStringList{config, root + QStringLiteral("/new/kivo-syncd-key.pem")}) {
    EXPECT_EQ(QFile::permissions(f) & others, QFileDevice::Permissions()) << f.toStdString() << " is owner-only";
    EXPECT_TRUE(QFile::permissions(f) & QFileDevice::ReadOwner);
  }
  // The password goes in through standard input, not as an argument, and is typed in lower case to
  // show that it is changed to upper case before hashing.
  ASSERT_EQ(
      runSyncd({QStringLiteral("--config"), config, QStringLiteral("--add-login"), QStringLiteral("Harbour Realty")},
               "secret9\n", out),
      0)
      << out.toStdString();
  QFile file(config);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_FALSE(text.contains(QLatin1String("secret9"), Qt::CaseInsensitive));
  // The login was added as "Harbour Realty" and is looked up here in lower case, so the name must
  // be found regardless of case.
  const QString hash = kivo::IniFile(config).readString(QStringLiteral("Logins"), QStringLiteral("harbour realty"));
  EXPECT_TRUE(kivo::VerifyPasswordHash(hash, QStringLiteral("SECRET9"))) << "the upper-cased password is hashed";
  EXPECT_FALSE(out.contains(QLatin1String("secret9"), Qt::CaseInsensitive));
  // The test switches and --listen stay on loopback.
  EXPECT_EQ(runSyncd({QStringLiteral("--config"), config, QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0"),
                      QStringLiteral("--trace-calls")},
                     {}, out),
            1);
  // With an address open to other machines, a test switch makes the program stop with code 1 and
  // say why.
  EXPECT_TRUE(out.contains(QLatin1String("loopback"))) << out.toStdString();
}

TEST_F(SyncdFixture, DesksBeyondMaxClientsAreToldTheServerIsBusy) {
  // Set before startServer, which copies it into the [Server] section. One place and a two-second
  // idle limit make both cases quick to reach.
  extraServerSettings = QStringLiteral("MaxClients=1\nIdleTimeoutSeconds=2\n");
  ASSERT_TRUE(startServer());
  SyncClient first;
  openAndLogin(first, options());
  SyncClient second;
  // Refused while opening, before any login, as the first client holds the only place.
  const SyncError busy = errorOf([&] { second.open(options()); });
  EXPECT_EQ(busy.kind(), SyncErrorKind::Refused);
  EXPECT_TRUE(busy.message().contains(QLatin1String("busy"))) << busy.message().toStdString();
  first.close();
  // Once the first desk has gone, the next is served.
  bool served = false;
  // The server may notice the closed connection a little later, so the next client tries up to 20
  // times, 100 ms apart.
  for (int i = 0; i < 20 && !served; ++i) {
    try {
      openAndLogin(second, options());
      served = true;
    } catch (const SyncError &) {
      QThread::msleep(100);
    }
  }
  EXPECT_TRUE(served);
  // A desk that stays silent past the idle time-out is let go, and its place with it.
  QThread::msleep(2500);
  // The sleep above outlasts the two-second limit but also blocks this thread's event loop.
  // Handling the waiting events lets the client's socket learn that the server has closed it.
  QCoreApplication::processEvents();
  EXPECT_EQ(errorOf([&] { second.GetReportList(); }).kind(), SyncErrorKind::Connection);
  SyncClient third;
  // Succeeds at the first try only if the silent client's place has been given back.
  openAndLogin(third, options());
  EXPECT_EQ(third.GetReportList(), QStringLiteral("listings.qr2"));
}
