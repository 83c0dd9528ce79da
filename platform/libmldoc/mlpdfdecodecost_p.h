#ifndef MLPDFDECODECOST_P_H
#define MLPDFDECODECOST_P_H

#include <QtCore/QtGlobal>

class Stream;

// What poppler's image decoders take for an image whose sizes its coding
// declares, whatever the image's dictionary says: a JBIG2 page with its
// regions, dictionaries and patterns (globals included), a JPEG 2000 image
// (its samples as openjpeg holds them, and the coded data read whole), a
// JPEG's coefficients when it has several scans (progressive). Read from
// the coded headers before the decoder runs; the other codings decode a line
// at a time.
namespace MlPdfDecodeCost {

// A byte count that stands for "more than any budget".
const qint64 Huge = qint64(1) << 50;

// The sum of a + b, or Huge.
qint64 add(qint64 a, qint64 b);
// The product of a and b (not negative), or Huge.
qint64 mul(qint64 a, qint64 b);

// The decoders in str's chain of filters (str as poppler made it for an
// image, the outermost filter first). Reads the raw data below them: the
// decoder resets its input when it runs. JPEG 2000 counts only when withJpx
// (poppler decodes an image's own JPEG 2000 data before it draws, a mask's
// as it draws). Reads at most until the count passes limit.
qint64 decoderBytes(Stream *str, bool withJpx, qint64 limit);

} // namespace MlPdfDecodeCost

#endif // MLPDFDECODECOST_P_H
