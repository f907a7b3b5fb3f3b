// The prepared-report file: every element kind survives a save and load with each picture stored
// once, and damaged, hostile or newer files are refused with a message naming them (built into the
// AddressSanitizer run too, so a refusal that reads out of bounds fails there).
#include "report/PreparedFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <utility>
#include <vector>

using namespace kivo::report;

namespace PreparedFileTest_ {

QImage picture(QColor colour, int w = 24, int h = 16) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(colour);
  QPainter p(&image);
  p.fillRect(0, 0, w / 2, h / 2, Qt::black);  // not a flat colour: pixels are compared one by one
  return image;
}

TextRun run(const QString &text, const QRectF &box, const QString &font, double size) {
  TextRun r;
  r.text = text;
  r.box = box;
  r.fontFamily = font;
  r.pointSize = size;
  return r;
}

// Two pages with every element kind; the logo appears on both pages (one shared picture), a
// second copy of the logo with its own pixels equal, and one other picture.
PreparedReport sampleReport() {
  PreparedReport report;
  report.title = QStringLiteral("Listings by Suburb — ünïcode");
  const QImage logo = picture(Qt::red);
  QImage logoCopy = picture(Qt::red);  // equal pixels, a separate image
  const QImage photo = picture(Qt::blue, 40, 30);

  PreparedPage first;
  first.size = QSizeF(2100, 2970);
  TextRun heading = run(QStringLiteral("Price list"), QRectF(100, 100, 1900, 80), QStringLiteral("DejaVu Serif"), 16);
  heading.bold = true;
  heading.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  TextRun note = run(QStringLiteral("Sunny &amp; <warm>\n\"second line\""), QRectF(100, 300, 900, 200),
                     QStringLiteral("DejaVu Sans"), 9.5);
  note.italic = true;
  note.underline = true;
  note.wordWrap = true;
  note.color = QColor(10, 20, 30, 200);
  note.alignment = Qt::AlignRight | Qt::AlignBottom;
  TextRun side = run(QStringLiteral("Sideways"), QRectF(1900, 500, 60, 600), QString(), 8);
  side.rotation = 90;
  first.elements << heading << note << side << ImageElement{QRectF(100, 600, 240, 160), logo}
                 << ImageElement{QRectF(400, 600, 400, 300), photo};
  first.elements << ShapeElement{QRectF(50, 50, 2000, 2870), PreparedShape::Rectangle, Qt::black, 3, Qt::transparent};
  first.elements << ShapeElement{QRectF(100, 950, 300, 300), PreparedShape::Ellipse, QColor(0, 128, 0), 0,
                                 QColor(255, 255, 0, 128)};
  first.elements << ShapeElement{QRectF(100, 1300, 1900, 0), PreparedShape::Line, Qt::gray, 1.5, Qt::transparent};

  PreparedPage second;
  second.size = QSizeF(2970, 2100);  // landscape
  second.elements << ImageElement{QRectF(100, 100, 240, 160), logo}
                  << ImageElement{QRectF(400, 100, 240, 160), logoCopy}
                  << run(QStringLiteral("Page 2 of 2"), QRectF(100, 2000, 600, 50), QStringLiteral("DejaVu Sans"), 8);
  report.pages << first << second;
  return report;
}

std::vector<QString> entryNames(const QString &file) {
  std::vector<QString> names;
  int error = 0;
  zip_t *zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
  if (!zip) {
    return names;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    names.push_back(QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0)));
  }
  zip_discard(zip);
  return names;
}

// Writes an archive of the given entries (name, bytes) as they are.
bool writeZip(const QString &file, const std::vector<std::pair<QString, QByteArray>> &entries) {
  int error = 0;
  zip_t *zip = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) {
    return false;
  }
  for (const auto &[name, bytes] : entries) {
    zip_source_t *src = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    if (!src || zip_file_add(zip, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
      zip_discard(zip);
      return false;
    }
  }
  return zip_close(zip) == 0;
}

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QByteArray manifest(int pages, int images, int version = 1, const QString &format = "Kivo prepared report") {
  return json({{"format", format}, {"version", version}, {"title", "t"}, {"pages", pages}, {"images", images}});
}

QByteArray textPage(double width = 2100) {
  return QByteArrayLiteral(R"({"width":)") + QByteArray::number(width) +
         R"(,"height":2970,"elements":[{"kind":"text","box":[0,0,100,50],"text":"x","font":"","size":10,)"
         R"("bold":false,"italic":false,"underline":false,"color":"#ff000000","align":33,"wrap":false,"rotation":0}]})";
}

QByteArray readAll(const QString &file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &file, const QByteArray &bytes) {
  QFile f(file);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    f.write(bytes);
  }
}

// Sets the unpacked size of every local and central header of entry `name` to `size`.
QByteArray withDeclaredSize(QByteArray bytes, const QByteArray &name, quint32 size) {
  auto put = [&](qsizetype at) {
    for (int i = 0; i < 4; ++i) {
      bytes[at + i] = char((size >> (8 * i)) & 0xff);
    }
  };
  for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4)) {
    if (bytes.mid(at + 30, name.size()) == name) {
      put(at + 22);
    }
  }
  for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
    if (bytes.mid(at + 46, name.size()) == name) {
      put(at + 24);
    }
  }
  return bytes;
}

struct HostileCase {
  const char *name;
  // Makes the hostile file from a good one written at `file` (or from nothing).
  std::function<void(const QString &file)> make;
  const char *says;  // part of the refusal
  PreparedFileLimits limits = {};
};

// Test names in CTest show the row, not its bytes.
void PrintTo(const HostileCase &row, std::ostream *os) { *os << row.name; }

TEST(PreparedFile, EveryElementKindSurvivesSaveAndLoadWithEachPictureOnce) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("list.qrp"));
  const PreparedReport report = sampleReport();
  QString error;
  ASSERT_TRUE(writePreparedReportFile(report, file, &error)) << error.toStdString();

  // Manifest first, the pages, then the two distinct pictures (logo, photo) and nothing else.
  const std::vector<QString> names = entryNames(file);
  EXPECT_EQ(names, (std::vector<QString>{"manifest.json", "pages/000001.json", "pages/000002.json", "images/000001.png",
                                         "images/000002.png"}));

  const PreparedFileRead read = readPreparedReportFile(file);
  ASSERT_TRUE(read.ok) << read.error.toStdString();
  EXPECT_EQ(read.report.title, report.title);
  ASSERT_EQ(read.report.pages.size(), report.pages.size());
  for (int p = 0; p < report.pages.size(); ++p) {
    const PreparedPage &want = report.pages[p];
    const PreparedPage &got = read.report.pages[p];
    EXPECT_EQ(got.size, want.size);
    ASSERT_EQ(got.elements.size(), want.elements.size()) << "page " << p + 1;
    for (int i = 0; i < want.elements.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "page " << p + 1 << " element " << i + 1);
      ASSERT_EQ(got.elements[i].index(), want.elements[i].index());
      if (const auto *w = std::get_if<TextRun>(&want.elements[i])) {
        const auto &g = std::get<TextRun>(got.elements[i]);
        EXPECT_EQ(g.box, w->box);
        EXPECT_EQ(g.text, w->text);
        EXPECT_EQ(g.fontFamily, w->fontFamily);
        EXPECT_EQ(g.pointSize, w->pointSize);
        EXPECT_EQ(std::tie(g.bold, g.italic, g.underline, g.wordWrap, g.rotation),
                  std::tie(w->bold, w->italic, w->underline, w->wordWrap, w->rotation));
        EXPECT_EQ(g.color, w->color);
        EXPECT_EQ(g.alignment, w->alignment);
      } else if (const auto *wi = std::get_if<ImageElement>(&want.elements[i])) {
        const auto &g = std::get<ImageElement>(got.elements[i]);
        EXPECT_EQ(g.box, wi->box);
        EXPECT_EQ(g.image.convertToFormat(QImage::Format_ARGB32), wi->image.convertToFormat(QImage::Format_ARGB32));
      } else {
        const auto &w2 = std::get<ShapeElement>(want.elements[i]);
        const auto &g = std::get<ShapeElement>(got.elements[i]);
        EXPECT_EQ(g.box, w2.box);
        EXPECT_EQ(g.shape, w2.shape);
        EXPECT_EQ(g.pen, w2.pen);
        EXPECT_EQ(g.penWidth, w2.penWidth);
        EXPECT_EQ(g.brush, w2.brush);
      }
    }
  }
  // The logo read back is one picture wherever it appears.
  const auto &logo1 = std::get<ImageElement>(read.report.pages[0].elements[3]).image;
  const auto &logo2 = std::get<ImageElement>(read.report.pages[1].elements[0]).image;
  const auto &logo3 = std::get<ImageElement>(read.report.pages[1].elements[1]).image;
  EXPECT_EQ(logo1.cacheKey(), logo2.cacheKey());
  EXPECT_EQ(logo1.cacheKey(), logo3.cacheKey());
}

TEST(PreparedFile, SavingReplacesTheFileAndLeavesNothingBeside) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("list.qrp"));
  writeAll(file, "an older file");
  ASSERT_TRUE(writePreparedReportFile(sampleReport(), file, nullptr));
  EXPECT_TRUE(readPreparedReportFile(file).ok);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("list.qrp")});

  QString error;
  EXPECT_FALSE(writePreparedReportFile(PreparedReport{}, file, &error));
  EXPECT_TRUE(error.contains(file)) << error.toStdString();
  EXPECT_TRUE(readPreparedReportFile(file).ok) << "a refused write keeps the previous file";
  EXPECT_FALSE(writePreparedReportFile(sampleReport(), dir.filePath(QStringLiteral("no/such/folder.qrp")), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("no/such/folder.qrp"))) << error.toStdString();
}

class PreparedFileHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(PreparedFileHostile, IsRefusedWithAMessageNamingTheFile) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("hostile.qrp"));
  ASSERT_TRUE(writePreparedReportFile(sampleReport(), file, nullptr));
  GetParam().make(file);
  const PreparedFileRead read = readPreparedReportFile(file, GetParam().limits);
  EXPECT_FALSE(read.ok);
  EXPECT_TRUE(read.report.pages.isEmpty());
  EXPECT_TRUE(read.error.contains(file)) << read.error.toStdString();
  EXPECT_TRUE(read.error.contains(QString::fromUtf8(GetParam().says))) << read.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, PreparedFileHostile,
    testing::Values(
        HostileCase{"Missing", [](const QString &f) { QFile::remove(f); }, "does not exist"},
        HostileCase{"Empty", [](const QString &f) { writeAll(f, {}); }, "not a prepared report"},
        HostileCase{"Truncated", [](const QString &f) { writeAll(f, readAll(f).left(readAll(f).size() / 2)); },
                    "not a prepared report"},
        HostileCase{"RandomBytes",
                    [](const QString &f) {
                      QByteArray bytes(4096, '\0');
                      QRandomGenerator random(21);
                      for (char &c : bytes) {
                        c = char(random.bounded(256));
                      }
                      writeAll(f, bytes);
                    },
                    "not a prepared report"},
        HostileCase{"FlippedPictureByte",
                    [](const QString &f) {
                      // Pictures are stored unpacked: a flipped byte inside one fails its checksum.
                      QByteArray bytes = readAll(f);
                      const qsizetype png = bytes.indexOf("\x89PNG");
                      bytes[png + 40] = char(bytes[png + 40] ^ 0x55);
                      writeAll(f, bytes);
                    },
                    "images/000001.png"},
        HostileCase{"LyingSmallerSize",
                    [](const QString &f) { writeAll(f, withDeclaredSize(readAll(f), "pages/000001.json", 10)); },
                    "pages/000001.json"},
        HostileCase{
            "ZipBombDeclaredSize",
            [](const QString &f) { writeAll(f, withDeclaredSize(readAll(f), "pages/000002.json", 0x7fffffff)); },
            "2147483647"},
        HostileCase{
            "ZipBombRealEntry",
            [](const QString &f) {
              // 20 MB of blanks pack to a few kilobytes; the page cap is 16 MB.
              writeZip(f, {{"manifest.json", manifest(1, 0)}, {"pages/000001.json", QByteArray(20 << 20, ' ')}});
            },
            "more than the 16777216 allowed"},
        HostileCase{"NewerVersion",
                    [](const QString &f) {
                      writeZip(f, {{"manifest.json", manifest(1, 0, 2)}, {"pages/000001.json", textPage()}});
                    },
                    "newer version"},
        HostileCase{
            "OtherFormat",
            [](const QString &f) {
              writeZip(f, {{"manifest.json", manifest(1, 0, 1, "something else")}, {"pages/000001.json", textPage()}});
            },
            "not a prepared report"},
        HostileCase{"ManifestCountsMorePages",
                    [](const QString &f) {
                      writeZip(f, {{"manifest.json", manifest(2, 0)}, {"pages/000001.json", textPage()}});
                    },
                    "its manifest lists"},
        HostileCase{"PageCountOverCap",
                    [](const QString &f) {
                      writeZip(f, {{"manifest.json", manifest(5000000, 0)}, {"pages/000001.json", textPage()}});
                    },
                    "count is not valid"},
        HostileCase{"StrangeEntryName",
                    [](const QString &f) {
                      writeZip(f, {{"manifest.json", manifest(1, 0)}, {"../evil.json", textPage()}});
                    },
                    "pages/000001.json\" is missing"},
        HostileCase{
            "PictureNumberOutOfRange",
            [](const QString &f) {
              writeZip(f,
                       {{"manifest.json", manifest(1, 0)},
                        {"pages/000001.json",
                         R"({"width":2100,"height":2970,"elements":[{"kind":"image","box":[0,0,10,10],"image":7}]})"}});
            },
            "names a picture the file does not hold"},
        HostileCase{"NegativePageSize",
                    [](const QString &f) {
                      writeZip(f, {{"manifest.json", manifest(1, 0)}, {"pages/000001.json", textPage(-5)}});
                    },
                    "page size"},
        HostileCase{"UnknownElementKind",
                    [](const QString &f) {
                      writeZip(f, {{"manifest.json", manifest(1, 0)},
                                   {"pages/000001.json",
                                    R"({"width":2100,"height":2970,"elements":[{"kind":"script","box":[0,0,1,1]}]})"}});
                    },
                    "unknown kind"},
        HostileCase{"PictureNotPng",
                    [](const QString &f) {
                      writeZip(f, {{"manifest.json", manifest(1, 1)},
                                   {"pages/000001.json", textPage()},
                                   {"images/000001.png", "GIF89a not a png"}});
                    },
                    "not a PNG"},
        HostileCase{"PictureLargerThanAllowed", [](const QString &) {}, "larger than allowed",
                    PreparedFileLimits{.imageSide = 30}}),
    [](const testing::TestParamInfo<HostileCase> &row) { return std::string(row.param.name); });

}  // namespace PreparedFileTest_
