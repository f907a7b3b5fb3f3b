// Picture resizing with the classic filter kernels (Box to Mitchell), chosen by number 0 to 6.
#include "imaging/Resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kivo {

namespace {

double sinc(double x) {
  if (x == 0.0)
    return 1.0;
  const double px = x * std::numbers::pi;
  return std::sin(px) / px;
}

// The weights of one output pixel: the first source index and one weight per source pixel from
// there on, normalised to sum 1 so flat areas keep their exact colour.
struct Contributions {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // `stride` per output pixel
  int stride = 0;
};

Contributions contributions(int srcSize, int dstSize, int filter) {
  const double scale = double(dstSize) / double(srcSize);
  const double support = ResampleSupport(filter);
  // Shrinking: the kernel is stretched over 1/scale source pixels.
  const double widen = scale < 1.0 ? 1.0 / scale : 1.0;
  const double radius = support * widen;
  Contributions c;
  c.stride = int(std::ceil(radius * 2.0)) + 2;
  c.first.resize(size_t(dstSize));
  c.count.resize(size_t(dstSize));
  c.weights.assign(size_t(dstSize) * size_t(c.stride), 0.0f);
  for (int i = 0; i < dstSize; ++i) {
    const double centre = (i + 0.5) / scale - 0.5;
    int left = int(std::floor(centre - radius));
    int right = int(std::ceil(centre + radius));
    left = std::max(left, 0);
    right = std::min(right, srcSize - 1);
    if (right - left + 1 > c.stride)
      right = left + c.stride - 1;
    double total = 0.0;
    float *w = &c.weights[size_t(i) * size_t(c.stride)];
    for (int j = left; j <= right; ++j) {
      const double weight = ResampleKernel(filter, (centre - j) / widen);
      w[j - left] = float(weight);
      total += weight;
    }
    if (std::abs(total) < 1e-9) {
      // A kernel too narrow to reach any pixel centre (Box when enlarging): take the nearest.
      std::fill(w, w + c.stride, 0.0f);
      const int nearest = std::clamp(int(std::lround(centre)), 0, srcSize - 1);
      left = nearest;
      right = nearest;
      w[0] = 1.0f;
    } else {
      for (int j = 0; j <= right - left; ++j)
        w[j] = float(w[j] / total);
    }
    c.first[size_t(i)] = left;
    c.count[size_t(i)] = right - left + 1;
  }
  return c;
}

inline uchar clampToByte(float v) { return uchar(std::clamp(int(std::lround(v)), 0, 255)); }

}  // namespace

double ResampleSupport(int filter) {
  switch (filter) {
  case rfBox: return 0.5;
  case rfTriangle: return 1.0;
  case rfHermite: return 1.0;
  case rfBell: return 1.5;
  case rfBSpline: return 2.0;
  case rfMitchell: return 2.0;
  default: return 3.0;
  }
}

double ResampleKernel(int filter, double x) {
  x = std::abs(x);
  switch (filter) {
  case rfBox: return x <= 0.5 ? 1.0 : 0.0;
  case rfTriangle: return x < 1.0 ? 1.0 - x : 0.0;
  case rfHermite: return x < 1.0 ? (2.0 * x - 3.0) * x * x + 1.0 : 0.0;
  case rfBell:
    if (x < 0.5)
      return 0.75 - x * x;
    if (x < 1.5)
      return 0.5 * (x - 1.5) * (x - 1.5);
    return 0.0;
  case rfBSpline:
    if (x < 1.0)
      return 0.5 * x * x * x - x * x + 2.0 / 3.0;
    if (x < 2.0) {
      const double t = 2.0 - x;
      return t * t * t / 6.0;
    }
    return 0.0;
  case rfMitchell: {
    constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
    const double x2 = x * x, x3 = x2 * x;
    if (x < 1.0)
      return ((12 - 9 * B - 6 * C) * x3 + (-18 + 12 * B + 6 * C) * x2 + (6 - 2 * B)) / 6.0;
    if (x < 2.0)
      return ((-B - 6 * C) * x3 + (6 * B + 30 * C) * x2 + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6.0;
    return 0.0;
  }
  default: return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
  }
}

QImage Stretch(const QImage &picture, int width, int height, int filter) {
  if (picture.isNull())
    return QImage();
  width = std::max(width, 1);
  height = std::max(height, 1);
  const QImage src = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
  const int sw = src.width(), sh = src.height();

  // Pass 1: every source row resampled to the new width, kept as floats (3 channels).
  const Contributions cx = contributions(sw, width, filter);
  std::vector<float> mid(size_t(width) * size_t(sh) * 3);
  for (int y = 0; y < sh; ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
    float *out = &mid[size_t(y) * size_t(width) * 3];
    for (int x = 0; x < width; ++x) {
      const float *w = &cx.weights[size_t(x) * size_t(cx.stride)];
      const QRgb *p = line + cx.first[size_t(x)];
      float r = 0, g = 0, b = 0;
      for (int k = 0; k < cx.count[size_t(x)]; ++k) {
        r += w[k] * float(qRed(p[k]));
        g += w[k] * float(qGreen(p[k]));
        b += w[k] * float(qBlue(p[k]));
      }
      out[x * 3] = r;
      out[x * 3 + 1] = g;
      out[x * 3 + 2] = b;
    }
  }

  // Pass 2: the columns of that to the new height, accumulated a row at a time for locality.
  const Contributions cy = contributions(sh, height, filter);
  QImage result(width, height, QImage::Format_RGB32);
  if (result.isNull())
    return result;
  std::vector<float> acc(size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float *w = &cy.weights[size_t(y) * size_t(cy.stride)];
    for (int k = 0; k < cy.count[size_t(y)]; ++k) {
      const float *row = &mid[size_t(cy.first[size_t(y)] + k) * size_t(width) * 3];
      const float wk = w[k];
      for (int i = 0; i < width * 3; ++i)
        acc[size_t(i)] += wk * row[i];
    }
    QRgb *out = reinterpret_cast<QRgb *>(result.scanLine(y));
    for (int x = 0; x < width; ++x)
      out[x] = qRgb(clampToByte(acc[size_t(x) * 3]), clampToByte(acc[size_t(x) * 3 + 1]),
                    clampToByte(acc[size_t(x) * 3 + 2]));
  }
  return result;
}

}  // namespace kivo
