/*
 * Turns a site number and a listing reference into pairs of photo address and local file; nothing
 * is fetched here. PhotoDownloadsFor turns away unusable input, builds one base address for the
 * call and then, for each photo number, joins the site's own path form to it and picks a target in
 * the pictures root or a numbered folder. Values that differ by office arrive in
 * PhotoSourceContext, so the path code reads no such setting itself. Building the list already
 * touches the disk, because the target folders are made along the way.
 */
#include "data/listings/ListingPhotoSources.h"

#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "imaging/IProcessing.h"

#include <QDir>
#include <QUrl>

#include <array>

namespace kivo {

namespace ListingPhotoSources {

// The sites' own domains; an office points a site elsewhere with its setting.
constexpr std::array<const char *, kPhotoSourceCount> kDefaultDomains = {
    "www.vendara.co.nz",       "www.brackley.co.nz", "photos.thornell.co.nz", "www.reco.co.nz",
    "www.propertystuff.co.nz", "www.realenz.co.nz",  "www.ostwick.co.nz",     "www.merrow.co.nz",
    "www.dunmere.co.nz",       "www.pennard.co.nz",  "www.tessaly.co.nz"};

// Everything but letters, digits and "-", "_", ".", "~" is escaped, "/" included, so a part cannot
// add a level to the path: "A 1" becomes "A%201". The result is plain ASCII, which makes the
// Latin-1 conversion lossless.
QString encoded(const QString &part) { return QString::fromLatin1(QUrl::toPercentEncoding(part)); }

// The base address of a site: its domain with "http://" unless it names its own scheme.
QString siteBase(int source, const PhotoSourceContext &context) {
  QString domain = context.domain ? context.domain(source) : PhotoSourceDomain(source);
  domain = domain.trimmed();
  // The site paths begin with "/", so a slash left here would double it.
  while (domain.endsWith(u'/'))
    domain.chop(1);
  return domain.contains(QLatin1String("://")) ? domain : QStringLiteral("http://") + domain;
}

// The folder of photo n under the pictures root: the root for photo 1, otherwise the existing
// "PicN" folder in any case, or a new one named `prefix` + n.
QString photoFolder(const QString &root, int n, const QString &prefix) {
  if (n == 1)
    return root;
  // The search ignores case, so an existing "PIC2" serves photo 2 whichever prefix is passed; the
  // prefix decides only the spelling of a new folder.
  const QString found = FindEntryNoCase(root, prefix + QString::number(n), true);
  const QString folder = (found.isEmpty() ? QString(root + prefix + QString::number(n)) : found) + u'/';
  QDir().mkpath(folder);
  return folder;
}

// Drops leading zeros by a round trip through a number: "00123" gives "123". Text that is not a
// whole number, or is too large for 64 bits, comes back unchanged.
QString wholeNumberText(const QString &ref) {
  bool ok = false;
  const qlonglong number = ref.trimmed().toLongLong(&ok);
  return ok ? QString::number(number) : ref;
}

}  // namespace ListingPhotoSources

QString PhotoSourceDomain(int source) {
  using ListingPhotoSources::kDefaultDomains;
  // Keeps the index into kDefaultDomains in range; a site outside 0 to 10 has no domain.
  if (source < 0 || source >= kPhotoSourceCount)
    return QString();
  // Trimmed before the test, so a setting of blanks counts as unset and the default applies.
  const QString value =
      kivoIni().readString(QStringLiteral("Gallery"), QStringLiteral("PhotoSiteDomain%1").arg(source)).trimmed();
  return value.isEmpty() ? QString::fromLatin1(kDefaultDomains[size_t(source)]) : value;
}

QList<int> OfferedPhotoSources(const QString &franchise) {
  const QString f = franchise.trimmed().toLower();
  if (f.isEmpty()) {
    QList<int> all;
    for (int i = 0; i < kPhotoSourceCount; ++i)
      all << i;
    return all;
  }
  // The appends follow the dialog's order, so their sequence matters: "thornell" gives 0, 3, 4, 2,
  // 5 and "ostwick" gives 0, 3, 4, 5, 6. An unknown franchise gets 0, 3, 4, 5. Site 8 appears only
  // in the full list above.
  QList<int> offered{0, 3, 4};
  if (f == QLatin1String("brackley"))
    offered << 1;
  if (f == QLatin1String("thornell"))
    offered << 2;
  offered << 5;
  if (f == QLatin1String("ostwick"))
    offered << 6;
  if (f == QLatin1String("merrow"))
    offered << 7;
  if (f == QLatin1String("pennard"))
    offered << 9;
  if (f == QLatin1String("tessaly"))
    offered << 10;
  return offered;
}

PhotoSourceContext PhotoSourceContextFromSettings() {
  const TKivoIni &ini = kivoIni();
  const QString gallery = QStringLiteral("Gallery");
  // customPhotos and both callbacks keep their defaults. Until the caller sets portalNumber, site
  // 5 yields no downloads.
  PhotoSourceContext c;
  c.picturesRoot = PicturesRoot();
  c.halventFolder = ini.readString(gallery, QStringLiteral("HalventPhotoGet")).trimmed();
  c.recoAgency = ini.readString(gallery, QStringLiteral("RECOPhotoGet")).trimmed();
  c.propertyStuffId = ini.readString(gallery, QStringLiteral("PropertyStuffPhotoGet")).trimmed();
  c.realEnzSubLocation =
      ini.readString(gallery, QStringLiteral("RealENZSubLocationPhotoGet"), QStringLiteral("ILS")).trimmed();
  return c;
}

QString DecomposeKPXRef(const QString &ref) {
  int letters = 0;
  while (letters < ref.size() &&
         ((ref.at(letters) >= u'A' && ref.at(letters) <= u'Z') || (ref.at(letters) >= u'a' && ref.at(letters) <= u'z')))
    ++letters;
  const QString office = ref.left(letters);
  const QString rest = ref.mid(letters);
  // The limit counts the characters after the letters: KT1234 has four and goes to KT/other, while
  // a fifth selects a folder by the first two.
  return rest.size() > 4 ? QString(office + u'/' + rest.left(2)) : QString(office + QStringLiteral("/other"));
}

QList<PhotoDownload> PhotoDownloadsFor(int source, const QString &ref, int count, const PhotoSourceContext &context) {
  using namespace ListingPhotoSources;
  QList<PhotoDownload> out;
  // Tested before anything is created, so a refused reference or site leaves no folders behind.
  if (ref.isEmpty() || !IsSafePictureName(ref) || source < 0 || source >= kPhotoSourceCount)
    return out;
  const QString root = FolderWithSlash(context.picturesRoot);
  if (context.picturesRoot.isEmpty())
    return out;
  const QString base = siteBase(source, context);
  const QString r = encoded(ref);
  const QString jpg = ref + QStringLiteral(".jpg");
  QString portal;
  // Site 5 names its photos by portal number instead of the reference. Without a number there is
  // no address to build, so the call ends before a folder is made.
  if (source == 5) {
    portal = context.portalNumber ? context.portalNumber(ref).trimmed() : QString();
    if (portal.isEmpty())
      return out;
    portal = encoded(portal);
  }
  // Site 6 has names for three photos only; from the third on, each would get the same "b"
  // address. A count of zero or less skips the loop and gives an empty list.
  const int last = source == 6 ? std::min(count, 3) : count;
  for (int n = 1; n <= last; ++n) {
    const QString num = QString::number(n);
    QString path;
    // Site 2 names a new folder in lower case; an existing one is found in any case.
    QString target = photoFolder(root, n, source == 2 ? QStringLiteral("pic") : QStringLiteral("Pic")) + jpg;
    switch (source) {
    case 0:
      path = n == 1 ? QString(u'/' + context.halventFolder + u'/' + r + QStringLiteral(".jpg"))
                    : QString(u'/' + context.halventFolder + u'/' + r + u'_' + num + QStringLiteral(".jpg"));
      break;
    case 1:
      path = n == 1 ? QString(QStringLiteral("/house_pics/") + r + QStringLiteral("_I.jpg"))
                    : QString(QStringLiteral("/HotPropertiesPhotos/") + r + u'_' + num + QStringLiteral(".jpg"));
      break;
    case 2: {
      // Encoding also escapes the "/" that DecomposeKPXRef put in, so it is restored: "KT/12"
      // becomes "KT%2F12" and then "KT/12" again. Photo 2 of KT12345 ends up at
      // /KT/12/KT12345_2.jpg.
      const QString folder = encoded(DecomposeKPXRef(ref)).replace(QLatin1String("%2F"), QLatin1String("/"));
      const QString suffix = context.customPhotos ? QStringLiteral("_custom") : QString();
      path = n == 1 ? QString(u'/' + folder + u'/' + r + suffix + QStringLiteral(".jpg"))
                    : QString(u'/' + folder + u'/' + r + u'_' + num + suffix + QStringLiteral(".jpg"));
      break;
    }
    case 3:
      path = QStringLiteral("/listings/") + context.recoAgency + u'/' + r + u'_' + num + QStringLiteral(".jpg");
      break;
    case 4:
      path = QStringLiteral("/agency/") + context.propertyStuffId + QStringLiteral("/main/") + r + u'_' + num +
             QStringLiteral(".jpg");
      break;
    case 5:
      path = QStringLiteral("/edi/") + context.realEnzSubLocation + QStringLiteral("/photos/") + portal + u'-' + num +
             QStringLiteral(".jpg");
      break;
    case 6:
      // Photos 1 to 3 of reference 12 are p12.jpg, p12a.jpg and p12b.jpg.
      path = QStringLiteral("/inc/p") + r +
             (n == 1   ? QString()
              : n == 2 ? QStringLiteral("a")
                       : QStringLiteral("b")) +
             QStringLiteral(".jpg");
      break;
    case 7:
      path = n == 1 ? QString(QStringLiteral("/images/") + r + QStringLiteral(".jpg"))
                    : QString(QStringLiteral("/images/") + r + u'_' + num + QStringLiteral(".jpg"));
      break;
    case 8: path = QStringLiteral("/images/listing/400/") + r + u'-' + num + QStringLiteral(".jpg"); break;
    case 9: {
      // Only the address uses the number without its zeros; the target file keeps the reference as
      // written.
      const QString number = encoded(wholeNumberText(ref));
      path =
          QStringLiteral("/list_img/") + number + u'/' + number + QStringLiteral("_0") + num + QStringLiteral(".jpg");
      break;
    }
    case 10: {
      // Photo 1 has no letter; 63 + 2 is 65, "A", so photo 2 ends in "A" and photo 3 in "B".
      path =
          QStringLiteral("/images/prop/") + r + (n == 1 ? QString() : QString(QChar(63 + n))) + QStringLiteral(".jpg");
      // A picture already found for this photo becomes the target, in place of the name built
      // above.
      const QString existing = CheckForPicIn(ref, root, n, npJpg);
      if (!existing.isEmpty())
        target = existing;
      break;
    }
    default: break;
    }
    out.append({base + path, target});
  }
  return out;
}

}  // namespace kivo
