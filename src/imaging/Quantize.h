// Colour reduction for the image tools: a median-cut palette, nearest-colour mapping with or
// without Floyd–Steinberg error diffusion, and grey scale.
#pragma once

#include "imaging/ImageDepth.h"

#include <QImage>
#include <QList>
#include <QRgb>

namespace kivo {

// A palette of at most `colours` (1..256) entries chosen by median cut over the picture's
// colours (5 bits a channel); fewer when the picture has fewer distinct colours. Each entry is
// the pixel-weighted mean of its box, so a flat picture keeps its exact colour.
QList<QRgb> MedianCutPalette(const QImage &picture, int colours);

// `count` (1..256) evenly spaced greys from black to white (one grey is mid-grey).
QList<QRgb> GreyPalette(int count);

// The picture as its grey levels (0.299 R + 0.587 G + 0.114 B), in RGB32.
QImage ToGreyScale(const QImage &picture);

// Maps every pixel to the index of its nearest palette entry (at most 256 entries), with
// Floyd–Steinberg error diffusion when `dither` is set; the result is Indexed8 carrying the
// palette.
QImage MapToPalette(const QImage &picture, const QList<QRgb> &palette, bool dither);

// The colour conversion of the "# of Colours" tool: the picture in `target` layout.
// Indexed layouts get a palette of `colours` entries at most (limited to 2, 16 or 256 by the
// layout; grey levels when `greyScale`), mapped with or without dithering. 16-bit layouts are
// reached with Floyd–Steinberg over their 5- or 6-bit steps when `dither`; 24 and 32 bits copy.
// `greyScale` makes every layout grey. A null picture stays null.
DepthImage ConvertDepth(const DepthImage &picture, PixelLayout target, int colours, bool greyScale, bool dither);

}  // namespace kivo
