// Copied file names read from the application's real clipboard.
#include "common/ExplorerClipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

using namespace kivo;

namespace {

// Puts file URLs or plain text on the clipboard and checks what the three clipboard functions make
// of them. The clipboard is shared by the whole process, so each test fills it first and TearDown
// empties it, which keeps one test's files out of the next.
class ClipboardTest : public testing::Test {
protected:
  void TearDown() override { QGuiApplication::clipboard()->clear(); }

  static void putFiles(const QStringList &files) {
    auto *data = new QMimeData;  // the clipboard takes ownership
    QList<QUrl> urls;
    for (const QString &f : files)
      urls.append(QUrl::fromLocalFile(f));
    data->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(data);
  }
};

TEST_F(ClipboardTest, CopiedFilesReplaceTheList) {
  putFiles({"/home/sam/RE12.jpg", "/home/sam/RE12 kitchen.jpg"});
  EXPECT_TRUE(ClipboardHasExplorerFiles());
  // The old entry must be gone afterwards; a function that appended would give three names.
  QStringList files{"stale"};
  GetExplorerFilesFromClipboard(files);
  EXPECT_EQ(files, QStringList({"/home/sam/RE12.jpg", "/home/sam/RE12 kitchen.jpg"}));
  EXPECT_EQ(GetExplorerFileNameFromClipboard(), QStringLiteral("/home/sam/RE12.jpg"));
}

TEST_F(ClipboardTest, TextOnTheClipboardLeavesTheListAlone) {
  // The text looks like a path but carries no URL, so it must not count as a copied file.
  QGuiApplication::clipboard()->setText(QStringLiteral("/home/sam/RE12.jpg"));
  EXPECT_FALSE(ClipboardHasExplorerFiles());
  QStringList files{"kept"};
  GetExplorerFilesFromClipboard(files);
  EXPECT_EQ(files, QStringList({"kept"}));
  EXPECT_EQ(GetExplorerFileNameFromClipboard(), QString());
}

TEST_F(ClipboardTest, VeryLongNamesArriveWhole) {
  // 10 + 300 + 4 = 314 characters, more than the classic Windows path limit of 260.
  const QString longName = QStringLiteral("/home/sam/") + QString(300, QLatin1Char('x')) + QStringLiteral(".jpg");
  putFiles({longName});
  EXPECT_EQ(GetExplorerFileNameFromClipboard(), longName);
}

}  // namespace
