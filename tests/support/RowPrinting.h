// Table-driven tests: rows print as their name, so test listings stay readable.
#pragma once

#include <QString>

#include <ostream>

namespace {

template <class Row>
  requires requires(const Row &r) { r.name; }
void PrintTo(const Row &row, std::ostream *os) { *os << QString(row.name).toStdString(); }

}  // namespace
