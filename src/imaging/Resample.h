// Picture resizing with the classic filter kernels (Box to Mitchell), chosen by number 0 to 6.
#pragma once

#include <QImage>

namespace kivo {

enum ResampleFilter : int {
  rfBox = 0,       // support 0.5
  rfTriangle = 1,  // 1.0
  rfHermite = 2,   // 1.0
  rfBell = 3,      // 1.5
  rfBSpline = 4,   // 2.0
  rfLanczos3 = 5,  // 3.0
  rfMitchell = 6,  // 2.0
};

// The kernel's weight at distance x and its support width; a number outside 0..6 is Lanczos3,
// the kernel the system itself uses.
double ResampleKernel(int filter, double x);
double ResampleSupport(int filter);

// Resamples the picture to width x height (each at least 1) with the kernel, separably: columns
// first, then rows. Shrinking widens the kernel by the reduction so every source pixel counts.
// The result is RGB32; an alpha channel is dropped. A null picture gives a null result.
QImage Stretch(const QImage &picture, int width, int height, int filter);

}  // namespace kivo
