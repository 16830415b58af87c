#pragma once

#include <QImage>
#include <QSize>

namespace orvelune {

// `source` made smaller to `target` in one thread: halved by averaging
// 2 × 2 pixels while it stays at least twice the target, then sampled
// bilinearly, so that thin lines stay visible as they fade. Any larger
// target is reached by bilinear sampling alone. Works on 32-bit
// premultiplied pixels; other formats are converted first.
QImage shrink_image(const QImage& source, QSize target);

}  // namespace orvelune
