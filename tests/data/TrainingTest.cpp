// The Learning Centre's guide list: tolerant loading, filters as predicates, recency numbering,
// file state, and the checks on what the downloaded list names.
#include "data/core/Training.h"

#include "DesktopUrlCatcher.h"
#include "RowPrinting.h"
#include "ScriptedDialogs.h"

#include "db/DataPacket.h"
#include "db/Field.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;

namespace trainingTest {

// Wraps attributes into one data row. Nothing is escaped, so callers must pass text that is
// already valid in XML.
QByteArray row(const QByteArray &attributes) { return "<ROW " + attributes + "/>"; }

// A list as an older program wrote it: no Show field, an extra Rating field, attributes in
// any order.
QByteArray oldList(const QByteArray &rows) {
  // Declares ten fields the module knows plus Rating, which it does not, and puts the given rows
  // into the packet.
  return R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="SequenceNumber" fieldtype="i4"/><FIELD attrname="Description" fieldtype="string" WIDTH="60"/>
<FIELD attrname="LongDescription" fieldtype="bin.hex" SUBTYPE="Text"/><FIELD attrname="FileName" fieldtype="string" WIDTH="60"/>
<FIELD attrname="ChangeDate" fieldtype="date"/><FIELD attrname="URL" fieldtype="string" WIDTH="120"/>
<FIELD attrname="NeverDownload" fieldtype="boolean"/><FIELD attrname="Franchise" fieldtype="string" WIDTH="20"/>
<FIELD attrname="Level" fieldtype="i4"/><FIELD attrname="KeyWords" fieldtype="string" WIDTH="200"/>
<FIELD attrname="Rating" fieldtype="r8"/></FIELDS><PARAMS/></METADATA><ROWDATA>)" +
         rows + "</ROWDATA></DATAPACKET>";
}

// The rows are out of sequence in the file so that sorting shows. "Movie" has both keywords of
// "Starting out", but as separate items and partly in small letters, and only "Buyers" names a
// franchise.
const QByteArray kThreeGuides = oldList(
    row(R"(KeyWords="SETUP, GETTING STARTED" SequenceNumber="2" Description="Starting out" FileName="start.html" ChangeDate="20070301" Level="1" Rating="4.5")") +
    row(R"(SequenceNumber="1" Description="Buyers" FileName="buyers.pdf" ChangeDate="20070601" Level="2" KeyWords="CONTACTS, BUYERS, a'b" Franchise="North")") +
    row(R"(SequenceNumber="3" Description="Movie" FileName="intro.swf" ChangeDate="20070301" Level="2" KeyWords="started, GETTING")"));

// Gives each test its own guides folder. The module reads its list on construction, so a test
// writes the file first and then creates the module.
class TrainingTest : public ::testing::Test {
protected:
  QString folder() const { return dir.filePath("TLC"); }
  QString listFile() const { return folder() + "/Vendara.xml"; }
  // Replaces the whole content if the file exists, which the tests use to change the list
  // underneath a loaded module.
  void write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Returns empty bytes if the file cannot be opened, so an absent file must be checked with
  // QFile::exists instead.
  QByteArray read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Lists the guides in the order shown and under the filters in force, leaving the cursor at the
  // end.
  QStringList descriptions(T__dmTraining &t) {
    QStringList out;
    for (t.List().first(); !t.List().eof(); t.List().next())
      out << t.List().field("Description").asString();
    return out;
  }
  // Moves the cursor to the guide; later field reads and edits apply to that row. False means that
  // the filters hide it or it isn't there.
  bool gotoGuide(T__dmTraining &t, const QString &description) {
    return t.List().locate(QStringLiteral("Description"), description);
  }
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder())); }

  QTemporaryDir dir;
};

}  // namespace trainingTest

using namespace trainingTest;

TEST_F(TrainingTest, OlderListWithoutShowAndWithAnExtraFieldOpens) {
  write(listFile(), kThreeGuides);
  T__dmTraining t(listFile());
  EXPECT_TRUE(t.LoadError().isEmpty()) << t.LoadError().toStdString();
  EXPECT_EQ(descriptions(t), (QStringList{"Buyers", "Starting out", "Movie"}));  // by SequenceNumber
  for (t.List().first(); !t.List().eof(); t.List().next())
    EXPECT_TRUE(t.List().field("Show").isNull());
  // Supplying the absent Show field while loading must not count as a change.
  EXPECT_FALSE(t.HasPendingChanges());
  // "Most Recent Guides Only" numbers them.
  t.SetRecentLimit(10);
  // A limit above the number of guides hides none.
  EXPECT_EQ(t.List().recordCount(), 3);
  ASSERT_TRUE(gotoGuide(t, "Buyers"));
  // Numbers start at 0 for the newest guide, and Buyers has the latest ChangeDate, 1 June 2007.
  EXPECT_EQ(t.List().field("Show").asInteger(), 0);
}

TEST_F(TrainingTest, MissingListGivesAnEmptyListAndWritesNothing) {
  {
    T__dmTraining t(listFile());
    EXPECT_TRUE(t.LoadError().isEmpty());
    EXPECT_EQ(t.List().recordCount(), 0);
  }
  EXPECT_FALSE(QFile::exists(listFile()));
}

TEST_F(TrainingTest, MalformedListIsReportedAndLeftAsItIs) {
  // Starts like a proper packet but breaks off inside the field list.
  const QByteArray junk = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  write(listFile(), junk);
  {
    T__dmTraining t(listFile());
    EXPECT_FALSE(t.LoadError().isEmpty());
    EXPECT_EQ(t.List().recordCount(), 0);
  }
  // Compared after the module has gone, so neither loading nor closing may rewrite a file that
  // could not be read.
  EXPECT_EQ(read(listFile()), junk);
}

TEST_F(TrainingTest, ReloadOfADamagedFileKeepsTheRowsShown) {
  write(listFile(), kThreeGuides);
  T__dmTraining t(listFile());
  write(listFile(), "not xml at all");
  // The new content has to be parsed in full before the rows are exchanged; a failed reload then
  // reports an error and leaves the three guides on show.
  EXPECT_FALSE(t.Reload());
  EXPECT_FALSE(t.LoadError().isEmpty());
  EXPECT_EQ(t.List().recordCount(), 3);
}

TEST_F(TrainingTest, DownloadedListReplacesTheOldOnlyWhenItReads) {
  write(listFile(), kThreeGuides);
  T__dmTraining t(listFile());
  // Lies beside the list under another name, as the list itself may be touched only once the
  // download has been read successfully.
  const QString temp = folder() + "/Vendara.xml.download";

  // Not XML: refused, the old file and rows stay, the temporary file goes.
  write(temp, "<html>404</html>");
  QString error;
  EXPECT_FALSE(t.InstallDownloadedList(temp, &error));
  EXPECT_TRUE(error.contains("old list is kept")) << error.toStdString();
  EXPECT_EQ(read(listFile()), kThreeGuides);
  EXPECT_EQ(t.List().recordCount(), 3);
  EXPECT_FALSE(QFile::exists(temp));

  // A level that is not a number: refused naming the field.
  write(temp, oldList(row(R"(SequenceNumber="1" Level="two")")));
  EXPECT_FALSE(t.InstallDownloadedList(temp, &error));
  EXPECT_TRUE(error.contains("Level")) << error.toStdString();
  EXPECT_EQ(read(listFile()), kThreeGuides);

  // A good one replaces the file and the rows.
  const QByteArray fresh = oldList(row(R"(SequenceNumber="1" Description="Fresh" FileName="fresh.html")"));
  write(temp, fresh);
  EXPECT_TRUE(t.InstallDownloadedList(temp, &error)) << error.toStdString();
  // Byte for byte the downloaded file, so it is put in place as it came and not written anew from
  // the rows.
  EXPECT_EQ(read(listFile()), fresh);
  EXPECT_EQ(descriptions(t), QStringList{"Fresh"});
  EXPECT_FALSE(QFile::exists(temp));
  EXPECT_EQ(t.ListSourceURL(), QString(kTrainingWebFolder) + "Vendara.xml");
}

TEST_F(TrainingTest, SavedListKeepsEveryStoredFieldAndNoCalculatedOne) {
  write(listFile(), kThreeGuides);
  {
    T__dmTraining t(listFile());
    ASSERT_TRUE(gotoGuide(t, "Movie"));
    // A changed field reaches the list only between edit() and post(), and the file only with
    // SaveList(). The two pending checks follow that order.
    t.List().edit();
    t.List().field("URL").setAsString("https://example.com/intro.swf");
    t.List().post();
    EXPECT_TRUE(t.HasPendingChanges());
    t.SaveList();
    EXPECT_FALSE(t.HasPendingChanges());
  }
  const db::DataPacket saved = db::readDataPacketFile(listFile());
  // The ten known fields of the old list plus Show make 11. The unknown Rating is dropped, and
  // calculated fields such as FilePresent are not stored.
  EXPECT_EQ(saved.fields.size(), 11);
  EXPECT_LT(saved.fieldIndex("FilePresent"), 0);
  EXPECT_LT(saved.fieldIndex("Rating"), 0);
  T__dmTraining again(listFile());
  ASSERT_TRUE(gotoGuide(again, "Movie"));
  EXPECT_EQ(again.List().field("URL").asString(), "https://example.com/intro.swf");
  // SourceURL is the guide's own URL if it has one; Buyers has none and so gets the web folder
  // followed by its file name.
  EXPECT_EQ(again.List().field("SourceURL").asString(), "https://example.com/intro.swf");
  EXPECT_EQ(again.List().field("ChangeDate").asDate(), QDate(2007, 3, 1));
  ASSERT_TRUE(gotoGuide(again, "Buyers"));
  EXPECT_EQ(again.List().field("Franchise").asString(), "North");
  EXPECT_EQ(again.List().field("SourceURL").asString(), QString(kTrainingWebFolder) + "buyers.pdf");
}

// A keyword text and the words it should split into.
struct SplitCase {
  const char *name;
  const char *text;
  QStringList words;
};

class TrainingKeywordSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(TrainingKeywordSplit, SplitsAsCommaText) {
  EXPECT_EQ(T__dmTraining::SplitCommaText(QString::fromUtf8(GetParam().text)), GetParam().words);
}

// Blanks and commas both separate, and double quotes hold a phrase together. Inside them a doubled
// quote stands for one, and a quote left open takes in the rest of the text. An apostrophe is an
// ordinary character.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrainingKeywordSplit,
    ::testing::Values(SplitCase{"GettingStarted", "GETTING STARTED", {"GETTING", "STARTED"}},
                      SplitCase{"QuotedGroup", R"("GETTING STARTED", VIDEO)", {"GETTING STARTED", "VIDEO"}},
                      SplitCase{"Apostrophe", "a'b", {"a'b"}},
                      SplitCase{"DoubledQuote", R"("say ""hi""",x)", {R"(say "hi")", "x"}},
                      SplitCase{"EmptyItemsDropped", " a,, b ,", {"a", "b"}}, SplitCase{"Blank", "   ", {}},
                      SplitCase{"UnclosedQuote", R"("open ended)", {"open ended"}}),
    [](const ::testing::TestParamInfo<SplitCase> &r) { return std::string(r.param.name); });

TEST_F(TrainingTest, KeywordsLevelAndFranchiseFilterAsPredicates) {
  write(listFile(), kThreeGuides);
  T__dmTraining t(listFile());
  // Both words, each anywhere in KeyWords, in any case.
  t.SetKeywords("getting started");
  EXPECT_EQ(descriptions(t), (QStringList{"Starting out", "Movie"}));
  // A quote is part of the keyword, never of a filter expression.
  t.SetKeywords("a'b");
  EXPECT_EQ(descriptions(t), QStringList{"Buyers"});
  // Quoted, it is one phrase that has to occur as written. Movie holds both words but not next to
  // each other in this order, so it drops out.
  t.SetKeywords(R"("GETTING STARTED")");
  EXPECT_EQ(descriptions(t), QStringList{"Starting out"});
  // Filters add up, so the keywords are cleared before the level is tried alone.
  t.SetKeywords("");
  t.SetLevel(2);
  EXPECT_EQ(descriptions(t), (QStringList{"Buyers", "Movie"}));
  // The level filter is still set, which is why "Starting out" does not come back although it
  // names no franchise.
  t.SetFranchise("south");  // rows of another franchise go, rows of none stay
  EXPECT_EQ(descriptions(t), QStringList{"Movie"});
  t.SetFranchise("NORTH");
  EXPECT_EQ(descriptions(t), (QStringList{"Buyers", "Movie"}));
  t.ClearSelections();
  EXPECT_EQ(t.List().recordCount(), 3);
  QStringList words;
  t.CollectKeywords(words);
  words.sort();
  // Keywords are gathered by splitting at commas, not blanks, so GETTING STARTED stays one entry
  // beside GETTING. The case-sensitive sort puts capitals first.
  EXPECT_EQ(words, (QStringList{"BUYERS", "CONTACTS", "GETTING", "GETTING STARTED", "SETUP", "a'b", "started"}));
}

TEST_F(TrainingTest, RecencyNumbersTiesBySequenceAndUndatedLast) {
  // The file order matches neither the sequence nor the dates, so the numbers can come only from
  // the rule under test.
  write(listFile(), oldList(row(R"(SequenceNumber="4" Description="Undated")") +
                            row(R"(SequenceNumber="3" Description="TieLate" ChangeDate="20080101")") +
                            row(R"(SequenceNumber="1" Description="TieEarly" ChangeDate="20080101")") +
                            row(R"(SequenceNumber="2" Description="Old" ChangeDate="20060101")")));
  T__dmTraining t(listFile());
  t.NumberByRecency();
  QMap<QString, int> show;
  for (t.List().first(); !t.List().eof(); t.List().next())
    show[t.List().field("Description").asString()] = t.List().field("Show").asInteger();
  // Newest first. The two guides of 1 January 2008 tie and are settled by SequenceNumber, 1 before
  // 3; the undated one comes after the oldest date.
  EXPECT_EQ(show, (QMap<QString, int>{{"TieEarly", 0}, {"TieLate", 1}, {"Old", 2}, {"Undated", 3}}));
  EXPECT_TRUE(t.HasPendingChanges());
  // Shows the guides numbered below the limit, here 0 and 1.
  t.SetRecentLimit(2);
  EXPECT_EQ(descriptions(t), (QStringList{"TieEarly", "TieLate"}));
  // Zero lifts the limit; it does not mean an empty list.
  t.SetRecentLimit(0);
  EXPECT_EQ(t.List().recordCount(), 4);
}

TEST_F(TrainingTest, FilePresentAndCurrentFollowTheLocalFileDate) {
  write(listFile(), kThreeGuides);
  write(folder() + "/start.html", "<html><body>start</body></html>");  // ChangeDate 01/03/2007
  write(folder() + "/buyers.pdf", "%PDF-1.4\n%%EOF\n");                // ChangeDate 01/06/2007
  // Sets the modification time that is compared with ChangeDate. The file is opened first because
  // Qt changes file times only on an open file.
  auto setDate = [&](const QString &name, const QDateTime &when) {
    QFile f(folder() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
  };
  setDate("start.html", QDateTime(QDate(2007, 3, 1), QTime(9, 0)));    // later that day: current
  // One hour before the change date begins, so the file is present but out of date.
  setDate("buyers.pdf", QDateTime(QDate(2007, 5, 31), QTime(23, 0)));  // before the change: not
  T__dmTraining t(listFile());
  struct Want {
    const char *guide;
    bool present, current;
  };
  // Movie has no file in the folder, and a guide that is not present is not current either.
  for (const Want &w : {Want{"Starting out", true, true}, Want{"Buyers", true, false}, Want{"Movie", false, false}}) {
    ASSERT_TRUE(gotoGuide(t, w.guide));
    EXPECT_EQ(t.List().field("FilePresent").asBoolean(), w.present) << w.guide;
    EXPECT_EQ(t.List().field("FileCurrent").asBoolean(), w.current) << w.guide;
  }
  ASSERT_TRUE(gotoGuide(t, "Buyers"));
  EXPECT_EQ(t.List().field("FullFileName").asString(), folder() + "/buyers.pdf");
}

// A guide as the list names it, the file it finds, and either the address opened or the refusal
// shown.
struct PlayCase {
  const char *name;
  const char *fileName;  // the guide's FileName
  const char *url;       // the guide's URL
  QByteArray content;    // written to the guides folder under fileName unless empty
  const char *opened;    // the URL handed to the desktop ("{tlc}" for the folder), or "" when refused
  const char *message;   // a part of the refusal
};

class TrainingPlayGuide : public trainingTest::TrainingTest, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(TrainingPlayGuide, OnlyMatchingGuidesReachTheDesktop) {
  const PlayCase &c = GetParam();
  QByteArray attributes = "SequenceNumber=\"1\" Description=\"G\" FileName=\"" + QByteArray(c.fileName) + "\"";
  // An empty url leaves the attribute out, so the guide has no URL at all and falls back to the
  // web folder.
  if (*c.url)
    attributes += " URL=\"" + QByteArray(c.url) + "\"";
  write(listFile(), oldList(row(attributes)));
  if (!c.content.isEmpty())
    write(folder() + "/" + c.fileName, c.content);
  // The page really exists, so the "../x.html" case must be refused for its name and cannot pass
  // merely because nothing was found.
  write(dir.filePath("x.html"), "<html><body>outside</body></html>");  // for "../x.html"
  // Catches the file, https and ftp schemes, so an address that should have been refused appears
  // in the lists below and is not opened on the machine.
  test::DesktopUrlCatcher files("file"), web("https"), ftp("ftp");
  test::ScriptedDialogs dialogs;
  if (*c.message)
    dialogs.expect("message", c.message);
  T__dmTraining t(listFile());
  ASSERT_EQ(t.List().recordCount(), 1);
  const bool played = t.PlayGuide();
  QList<QUrl> opened = files.urls + web.urls + ftp.urls;
  if (*c.opened) {
    EXPECT_TRUE(played);
    ASSERT_EQ(opened.size(), 1);
    // The folder's real path is used, because the temporary directory may be reached through a
    // link.
    const QString want = QString::fromUtf8(c.opened).replace(
        "{tlc}", QUrl::fromLocalFile(QFileInfo(folder()).canonicalFilePath()).toString());
    EXPECT_EQ(opened[0].toString(), want);
  } else {
    EXPECT_FALSE(played);
    EXPECT_TRUE(opened.isEmpty());
  }
}

// The content must agree with the extension: a script named guide.pdf is refused. A missing file
// is fetched from its URL, or else from the web folder. In the ELF case "\x7F" stands as a
// separate literal because the following E would be read as another hex digit, and the length 10
// is given because the bytes contain zeros that would end the array early.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrainingPlayGuide,
    ::testing::Values(
        PlayCase{"Html", "start.html", "", "<!DOCTYPE html><html><body>x</body></html>", "{tlc}/start.html", ""},
        PlayCase{"Htm", "start.htm", "", "<html><head><title>t</title></head></html>", "{tlc}/start.htm", ""},
        PlayCase{"Pdf", "guide.pdf", "", "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\n", "{tlc}/guide.pdf", ""},
        PlayCase{"PdfHoldingAScript", "guide.pdf", "", "#!/bin/sh\necho hi\n", "", "holds"},
        PlayCase{"HtmlHoldingAnElf", "page.html", "",
                 QByteArray("\x7F"
                            "ELF\x02\x01\x01\x00\x00\x00",
                            10),
                 "", "holds"},
        PlayCase{"ShellScript", "run.sh", "", "#!/bin/sh\necho hi\n", "", "not a web page or PDF"},
        PlayCase{"DesktopEntry", "evil.desktop", "", "[Desktop Entry]\nExec=sh\n", "", "not a web page or PDF"},
        PlayCase{"ParentFolder", "../x.html", "", "", "", "not a plain file name"},
        PlayCase{"RemotePdfWhenMissing", "remote.pdf", "https://example.com/g/remote.pdf", "",
                 "https://example.com/g/remote.pdf", ""},
        PlayCase{"WebFolderWhenMissing", "new.html", "", "", "https://www.vendara.com.au/training/new.html", ""},
        PlayCase{"FtpAddress", "remote.pdf", "ftp://example.com/remote.pdf", "", "", "not a web address"},
        PlayCase{"FileAddress", "remote.pdf", "file:///etc/passwd", "", "", "not a web address"},
        PlayCase{"FlashMovie", "intro.swf", "", "FWS\x09", "", "cannot be played here"},
        PlayCase{"VideoWithoutAPlayer", "clip.mp4", "", "....ftypisom", "", "is a video, which cannot be played here"}),
    [](const ::testing::TestParamInfo<PlayCase> &r) { return std::string(r.param.name); });

// A file name and address from the list, with the reason for refusal expected.
struct DownloadCase {
  const char *name;
  const char *fileName;
  const char *url;
  const char *refusal;  // a part of the refusal, "" when the download may go
};

class TrainingDownloadCheck : public trainingTest::TrainingTest, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(TrainingDownloadCheck, OnlyPlainNamesFromWebAddresses) {
  const DownloadCase &c = GetParam();
  QByteArray attributes = "SequenceNumber=\"1\" FileName=\"" + QByteArray(c.fileName) + "\"";
  if (*c.url)
    attributes += " URL=\"" + QByteArray(c.url) + "\"";
  // No guide file is written, so the answer rests on the list's name and address alone.
  write(listFile(), oldList(row(attributes)));
  T__dmTraining t(listFile());
  ASSERT_EQ(t.List().recordCount(), 1);
  // Returns the reason for a refusal, or an empty text when the download may go ahead.
  const QString why = t.CheckDownload();
  if (*c.refusal)
    EXPECT_TRUE(why.contains(c.refusal)) << why.toStdString();
  else
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
}

// Plain http is accepted with a port, while file and javascript addresses are not. A name may hold
// no path in either style: the backslash counts as well as the slash.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrainingDownloadCheck,
    ::testing::Values(DownloadCase{"FromWebFolder", "guide.pdf", "", ""},
                      DownloadCase{"FromOwnHttpAddress", "guide.pdf", "http://127.0.0.1:8080/g.pdf", ""},
                      DownloadCase{"NoName", "", "", "no file name"},
                      DownloadCase{"ParentFolder", "../../.bashrc", "", "not a plain file name"},
                      DownloadCase{"AbsolutePath", "/etc/passwd", "", "not a plain file name"},
                      DownloadCase{"BackslashPath", "..\\x.pdf", "", "not a plain file name"},
                      DownloadCase{"FileAddress", "guide.pdf", "file:///etc/passwd", "not a web address"},
                      DownloadCase{"ScriptAddress", "guide.pdf", "javascript:alert(1)", "not a web address"}),
    [](const ::testing::TestParamInfo<DownloadCase> &r) { return std::string(r.param.name); });
