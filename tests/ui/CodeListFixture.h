// Code lists of our own on fresh data, for the code-list controls and editors.
#pragma once

#include "data/DataFixture.h"

#include "db/Sql.h"

namespace kivo::test {

class CodeListTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // NUMS: codes that are prefixes and substrings of one another. In the list's order (group,
    // then description): Alpha A, Alphabet AB, One 1, Twelve 12, Two 2.
    addCode(9101, "NUMS", "1", "One", 1);
    addCode(9102, "NUMS", "2", "Two", 1);
    addCode(9103, "NUMS", "12", "Twelve", 1);
    addCode(9104, "NUMS", "A", "Alpha", 1);
    addCode(9105, "NUMS", "AB", "Alphabet", 1);
    // GRP: two heads with their entries, the "All" head and a description beginning with "all".
    addCode(9201, "GRP", "", "All", 1);
    addCode(9202, "GRP", "", "Houses", 2);
    addCode(9203, "GRP", "VILL", "Villa", 2);
    addCode(9204, "GRP", "BUNG", "Bungalow", 2);
    addCode(9205, "GRP", "", "Land", 3);
    addCode(9206, "GRP", "SECT", "Section", 3);
    addCode(9207, "GRP", "ALOT", "Allotment", 3);
    addRow("CODEHEAD", {{"TypeID", "NUMS"}, {"Return", "S"}});
  }

  // The highest code of every code list.
  static int highestCode() { return db::sql::scalar(db::connection("KIVO"), "SELECT MAX(code) FROM codedata").toInt(); }
};

}  // namespace kivo::test
