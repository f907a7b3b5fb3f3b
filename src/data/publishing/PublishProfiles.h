// Publishing profiles: where and how the selected listings go to one property portal or web host.
// Each profile is a small settings file "<title>.ipo" (one section "IPO") in the folder of the
// alias "KIVO"; its title is the file name without the extension.
//
//   std::unique_ptr<TKivoIPO> ipo = IPOFactoryMethod(title);   // the class of its portal kind
//   QString name = ipo->PhotoFileName(1, ref, false);
//
// The password is held plain in memory only. On disk it is always the settings scramble as hex
// with "EncryptedPassword=1" (the form other workstations and office-sent profiles read); a
// hand-written file with a plain password is read, then rewritten scrambled at once, every other
// key and the order of the file kept. Saving writes only the keys the class owns: keys it does not
// write (TradeMe's, comments) stay in the file.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <stdexcept>

namespace kivo {

class IniFile;

// A profile that can no longer be used, or a title that cannot name a file.
class EPublishProfileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// How one picture slot is prepared.
struct TIPOPicture {
  bool UseThumb = false;
  bool UsePic = false;
  int ThumbWidth = 100;
  int ThumbHeight = 0;
  int PicWidth = 0;
  int PicHeight = 0;
  int PicOptions = -1;   // 0 scale ignoring aspect, 1 keeping aspect, 2 down only, 3 unchanged, -1 none
  int MaxThumbSize = 0;  // bytes; 0 = no limit
  int MaxPicSize = 0;
  bool operator==(const TIPOPicture &) const = default;
};

inline constexpr int kIPOPictureSlots = 6;  // pictures 1 to 5, then the agent photo
inline constexpr int kResampleFastest = 2;
inline constexpr int kResampleMedium = 6;
inline constexpr int kResampleBest = 5;

class TKivoIPO {
public:
  TKivoIPO();
  virtual ~TKivoIPO();
  TKivoIPO(const TKivoIPO &) = default;
  TKivoIPO &operator=(const TKivoIPO &) = default;

  QString Section;
  QString ProfileName;
  QString Host;
  QString UserName;
  QString Password;
  QString DataFile;
  QString Subdirectory;
  std::array<int, 5> CustomField{};                      // CustomField1..5 at [0]..[4]
  std::array<TIPOPicture, kIPOPictureSlots> Pictures{};  // slot n at [n - 1]
  int ResampleAlgorithm = kResampleBest;
  QStringList Messages;

  virtual void LoadFromIni(const QString &section, const IniFile &ini);
  // False when the file could not be written (the reason in the file's lastError()).
  virtual bool SaveToIni(const QString &section, IniFile &ini) const;
  virtual QString DataFileName() const;
  // The base class has no picture names: EPublishProfileError. A reference or id that would make
  // the name anything but a bare file name (IsSafePublishName) raises EPublishProfileError too.
  virtual QString PhotoFileName(int n, const QString &ref, bool thumb) const;
  virtual int MaxPhotos() const;

  // Every field back to a new profile's values.
  void Clear();
  // Loads "<alias folder><title>.ipo"; a missing file reads as all defaults. A plain password
  // found in the file is rewritten scrambled at once.
  void LoadProfile(const QString &title);
  // Writes the profile under the title; false for an empty title or a failed write.
  bool SaveProfile(const QString &title) const;
};

class TIPO_TradeMe : public TKivoIPO {
public:
  QString CompanyID;
  QString OfficeID;
  QString ProviderID;
  void LoadFromIni(const QString &section, const IniFile &ini) override;
  QString DataFileName() const override;
  QString PhotoFileName(int n, const QString &ref, bool thumb) const override;
  int MaxPhotos() const override;
};

class TIPO_RealENZ : public TKivoIPO {
public:
  QString PhotoFileName(int n, const QString &ref, bool thumb) const override;
  int MaxPhotos() const override;
};

class TIPO_Globe : public TKivoIPO {
public:
  QString PhotoFileName(int n, const QString &ref, bool thumb) const override;
  int MaxPhotos() const override;
};

bool IsILSProfile(const TKivoIPO &ipo);
bool IsAllvaneProfile(const TKivoIPO &ipo);
bool IsGlobeProfile(const TKivoIPO &ipo);

// A name that may become (part of) a file name: not empty, not "." or "..", no control
// character and none of the characters Windows refuses (so no "/" either).
bool IsSafePublishName(const QString &name);

// The titles of the "*.ipo" files (extension in any case) in the alias folder, sorted without
// regard to case. The list is cleared first.
void GetListOfIPO(QStringList &titles);
// "<alias folder><title>.ipo", an existing file's own spelling of the extension kept. Raises
// EPublishProfileError for a title that fails IsSafePublishName.
QString GetProfileFileName(const QString &title);
// The private work folder of publishing (see PrivateWorkFolder), with a trailing "/".
QString GetInternetPublishDir();

// The profile of the title as the class of its portal kind. Raises EPublishProfileError with
// "PropertyStuff is now defunct!" for that kind.
std::unique_ptr<TKivoIPO> IPOFactoryMethod(const QString &title);

}  // namespace kivo
