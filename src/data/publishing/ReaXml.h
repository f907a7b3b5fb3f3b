// The REAXML "propertyList" document of the Australian portal: one element per listing, named by
// the portal's property kind, in the order the portal's DTD (revision 1.62) requires, so that
// every document the office sends validates against it.
//
// Plain rows in, bytes out: the publishing run fills one ReaXmlListing per ticked listing with
// the listing, its property, vendor, primary advert, salespeople and picture files.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kivo {

// The DTD's published address, the DOCTYPE's default.
QString DefaultReaXmlDoctypeUrl();

struct ReaXmlPhone {
  QString number;
  QString type;  // the contact's phone type: H, M, W, F, ...
};

struct ReaXmlAgent {
  QString fullName, email;
  QList<ReaXmlPhone> phones;  // Ph1 .. Ph3
};

// An existing picture file of the listing (picture number 1 to 9) and when it was last marked
// online for this profile (invalid: never).
struct ReaXmlPicture {
  int number = 0;
  QString file;
  QDateTime onlineSince;
};

struct ReaXmlListing {
  QString ref;
  std::optional<QString> allvaneUniqueId;  // nullopt: the field is null
  QString status, listType, category;
  QString heading, text;
  QString bedrooms, bathrooms, garaging;
  QString landArea, landAreaUnit, floorArea, floorAreaUnit;
  QString lot, stNo, street, suburb, district;
  QString currPrice, displayPrice, vendorFullName;
  QList<ReaXmlAgent> agents;  // the listing's salesperson, then the second one when there is one
  QList<ReaXmlPicture> pictures;
};

struct ReaXmlOptions {
  QString userName, password;
  QString agentId;     // the profile's DataFile
  QString doctypeUrl;  // empty: DefaultReaXmlDoctypeUrl()
  QDateTime date;
};

// The portal's kind and subtype for a listing category.
struct ReaXmlCategory {
  QString kind;     // the DTD's element name: residential, rural, land, commercial, ...
  QString subtype;  // as the DTD spells it where it lists the names
  bool converted = false;
};

// CATEGORY code rows: Short (any case) -> ExtraString1 ("Kind,Subtype").
using ReaXmlCategoryTable = QHash<QString, QString>;

// The conversion of a category: its row's "Kind,Subtype" when the DTD has that kind (and, where
// it lists them, that subtype); otherwise "No Conversion for Category <c> Vendara will guess" is
// logged and a residential subtype is guessed from the category.
ReaXmlCategory ConvertListCategory(const QString &category, const ReaXmlCategoryTable &table,
                                   QStringList *log = nullptr);

// "yyyy-MM-dd-hh:mm:ss" of the 24-hour clock.
QString ReaXmlDateText(const QDateTime &date);
// Drops the characters XML 1.0 does not allow in a document (controls but tab, LF and CR; lone
// surrogates; U+FFFE and U+FFFF).
QString StripXmlForbidden(const QString &text);
// The document's file name: UserName + "_yyyy-MM-dd_hh-mm-ss.xml"; empty when the user name
// cannot be part of a file name.
QString ReaXmlFileName(const QString &userName, const QDateTime &date);

// The portal's names for an office suburb: replaces suburb and region when the translation table
// has the suburb; leaves them otherwise.
using SuburbTranslator = std::function<void(QString &suburb, QString &region)>;

struct ReaXmlResult {
  QByteArray document;  // UTF-8, declaration and DOCTYPE first
  QStringList log;      // what the run shows the user afterwards
  // The pictures to copy into the publishing folder: source file, target name.
  QList<QPair<QString, QString>> pictures;
};

ReaXmlResult BuildPropertyList(const QList<ReaXmlListing> &listings, const ReaXmlOptions &options,
                               const ReaXmlCategoryTable &categories, const SuburbTranslator &translate = {});

// Copies the result's pictures into the folder, replacing files there; false when one failed.
bool CopyReaXmlPictures(const ReaXmlResult &result, const QString &folder, QString *error = nullptr);

}  // namespace kivo
