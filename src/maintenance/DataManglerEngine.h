// The demo-data mangler, without widgets: every contact's name, address, phones and e-mail, and
// every property's street address, replaced by made-up ones so that a copy of an office's data can
// be shown to others.
//
//   TMangleRandom random = MangleRandomFromSeed(QRandomGenerator::global()->generate());
//   const TMangleResult r = MangleContacts(random, progress);   // progress: a ProgressSink
//
// Each run is one transaction on "KIVO": it keeps every row it changed, or, when stopped or
// refused, none. The rows pass the tables' shared record rules as they are posted.
#pragma once

#include "common/Progress.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

// A whole number from 0 to n - 1.
using TMangleRandom = std::function<int(int n)>;
TMangleRandom MangleRandomFromSeed(quint32 seed);

// The e-mail domain of the made-up addresses (a domain reserved for examples: no mail reaches
// anyone).
inline constexpr QLatin1StringView kMangleDemoDomain{"example.com"};

// The word lists: 500 surnames, 500 male and 500 female first names (upper case), 26 streets, 8
// street suffixes and 4 suburbs.
const QStringList &MangleSurnames();
const QStringList &MangleMaleNames();
const QStringList &MangleFemaleNames();
const QStringList &MangleStreets();
const QStringList &MangleStreetSuffixes();
const QStringList &MangleSuburbs();

struct TMangledName {
  QString Surname;   // capitalised
  QString Greeting;  // "Kevin", "Mary", "John & Mary"
  QString Title;     // "Mr K", "Ms M", "Mr J & Mrs M"
};
// The name for the kind number s (0 to 999): s mod 3 = 0 a woman (female name s div 2), 1 a man
// (male name s div 2), 2 a couple of random names; the surname is random.
TMangledName MangleName(int s, const TMangleRandom &random);
// A made-up phone number for a phone type: "" for no type, else seven digits, the first not 0,
// as "123 4567"; a mobile ("M") has "025 " in front.
QString MangledPhone(const QString &type, const TMangleRandom &random);

struct TMangleResult {
  int Changed = 0;
  bool Cancelled = false;  // stopped: nothing was kept
};
// Each run reports after each row the rows done of the total; a cancel stops it before the next
// row and nothing is kept.

// Every contact: the name, greeting and title (MangleName), half of them a made-up e-mail at the
// demonstration domain (the others none), a street number, street and suburb from the lists, the
// third address line and the formal greeting cleared, each phone made up for its type and the fax
// as a fax ("F").
TMangleResult MangleContacts(const TMangleRandom &random, ProgressSink &progress = NullProgress::instance());
// Every property: a street from the lists, a number from 0 to 98 and the street's suburb.
TMangleResult MangleProperties(const TMangleRandom &random, ProgressSink &progress = NullProgress::instance());

}  // namespace kivo
