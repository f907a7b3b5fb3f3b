// Copied file names as the file managers put them on the clipboard.
#include "common/ExplorerClipboard.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

using namespace kivo;

// Builds clipboard payloads by hand in QMimeData and checks which local paths come out, in their
// order; the last test calls the functions that read the real clipboard, with no application
// running.
TEST(ExplorerClipboard, UriListGivesTheLocalFilesInOrder) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QStringLiteral("/home/sam/Photos/RE 12.jpg")),
                QUrl(QStringLiteral("https://example.com/a.jpg")),
                QUrl::fromLocalFile(QStringLiteral("/home/sam/b.jpg"))});
  EXPECT_EQ(detail::explorerFilesFromMimeData(&data), QStringList({"/home/sam/Photos/RE 12.jpg", "/home/sam/b.jpg"}));
}

TEST(ExplorerClipboard, GnomeCopiedFilesAreRead) {
  QMimeData data;
  // The first line is the verb, not a file, and each further line is a URL, so %20 has to come
  // back as a blank.
  data.setData(QStringLiteral("x-special/gnome-copied-files"),
               "copy\nfile:///home/sam/RE%2012.jpg\nfile:///home/sam/b.jpg\n");
  EXPECT_EQ(detail::explorerFilesFromMimeData(&data), QStringList({"/home/sam/RE 12.jpg", "/home/sam/b.jpg"}));
}

TEST(ExplorerClipboard, TextAloneHoldsNoFiles) {
  QMimeData data;
  data.setText(QStringLiteral("/home/sam/b.jpg"));
  EXPECT_TRUE(detail::explorerFilesFromMimeData(&data).isEmpty());
  EXPECT_TRUE(detail::explorerFilesFromMimeData(nullptr).isEmpty());
}

TEST(ExplorerClipboard, WithoutAGuiApplicationTheListStaysAsItWas) {
  // The entry put in beforehand shows that the list is neither cleared nor added to.
  QStringList files{"kept"};
  GetExplorerFilesFromClipboard(files);
  EXPECT_EQ(files, QStringList({"kept"}));
  EXPECT_FALSE(ClipboardHasExplorerFiles());
  EXPECT_EQ(GetExplorerFileNameFromClipboard(), QString());
}
