// The Cordale franchise's XML listing feed: one element per listing under the document's root.
//
//   ListingImportFile feed = ParseCordaleFeed(bytes, QStringLiteral("cordale.xml"));
//   if (!feed.ok()) showMessage(feed.error);      // "cordale.xml, line 12, column 4: ..."
//
// The feed is read by QXmlStreamReader without a document type: a feed declaring one is refused,
// so no entity of it is expanded and nothing outside the feed is read.
#pragma once

#include "transfer/ListingImport.h"

#include <QByteArray>
#include <QString>

namespace kivo {

// Every listing element of the feed, in order. A feed that is no well-formed XML, declares a
// document type or holds no listing element is refused naming line and column; a listing element
// with a value that cannot be read (a price that is no number, no uniqueID) becomes a record with
// an error, written as nothing.
ListingImportFile ParseCordaleFeed(const QByteArray &bytes, const QString &fileName);

// propTitle as PROPERTY Tenure: "FreeHold" F, "Cross Lease Title" X, "Unit Title", "Strata
// Title", "Body Corporate Title" U, "Leasehold Title" L; anything else empty (left as it is).
QString CordaleTenure(const QString &title);

}  // namespace kivo
