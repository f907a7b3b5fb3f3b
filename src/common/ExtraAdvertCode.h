// The paper code an extra advert of a listing starts with, until its publication is chosen:
// "ADVRT" and the advert's number, held to ADTEXT.AdPaper's six characters.
//
//   ExtraAdvertPaperCode(3);    // "ADVRT3"
//   ExtraAdvertPaperCode(10);   // "ADVR10": the prefix gives up letters to the number
//
// From advert 10 on the prefix is shortened rather than the number cut, so no two adverts of a
// listing start with one code (the number is read back from the digits after the letters).
#pragma once

#include <QString>

namespace kivo {

// ADTEXT.AdPaper's width, which ADPAPER.Code and ACTIVITY.PaperCode share.
inline constexpr int kAdPaperWidth = 6;

QString ExtraAdvertPaperCode(int adNo);

// The code earlier versions stored for `adNo`: "ADVRT" and the number cut to six characters, so
// adverts 10 to 19 held "ADVRT1" like advert 1. Equal to ExtraAdvertPaperCode below advert 10.
QString CutExtraAdvertPaperCode(int adNo);

}  // namespace kivo
