// The four letter types and their folders under the letters folder ([Setup] WPDir), which the
// screens offer to the letter chooser.
#pragma once

#include <QList>
#include <QString>

namespace kivo {

struct TLetterType {
  QString Caption;
  QString Folder;  // with a trailing "/"
};

enum class LetterKind { Contacts, Vendors, Sales, Flyers };

// "Buyers / Contacts" Letters/Contacts/, "Vendor / Listing" Letters/Vendors/, "Sales"
// Letters/Sales/, "Flyers" Letters/Flyers/. Read from the settings on each call.
QList<TLetterType> LetterTypes();
TLetterType LetterType(LetterKind kind);

}  // namespace kivo
