// A checked-in reference for a test's output: `got` must equal the file at `golden`. With
// KIVO_UPDATE_GOLDEN set, a missing reference is written from `got` (an existing one is never
// overwritten: a changed output is a failure to look at, not a reference to replace).
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

namespace kivo::report::golden {

inline void expectMatchesGolden(const QString &got, const QString &golden) {
  if (!QFile::exists(golden) && qEnvironmentVariableIsSet("KIVO_UPDATE_GOLDEN")) {
    QDir().mkpath(QFileInfo(golden).absolutePath());
    QFile out(golden);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << golden.toStdString();
    out.write(got.toUtf8());
  }
  QFile in(golden);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly))
      << "missing " << golden.toStdString() << " (set KIVO_UPDATE_GOLDEN=1 to write it)";
  EXPECT_EQ(got, QString::fromUtf8(in.readAll()));
}

}  // namespace kivo::report::golden
