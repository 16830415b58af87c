/*
 * Shrinks a picture in two stages. shrink_image() brings the pixels to a 32-bit format, halves the
 * picture while both sides allow it, and hands any remainder to bilinear(). That step asks taps()
 * once per axis for source positions and weights, then builds each target row from two source
 * lines blended into one. With SSE2, vector code takes over much of the work and plain loops
 * finish the ends of lines.
 */
#include "app/widgets/image_shrink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace orvelune {

namespace {

// The rounded mean of four pixels, channel by channel.
inline uint32_t mean_of_four(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // The mask leaves two channels in 16-bit lanes of their own. A lane reaches at most 4 * 255 +
    // 2 = 1022, so nothing carries into its neighbour. The added 2 rounds to nearest: 10, 11, 11
    // and 12 give 46 >> 2 = 11.
    const uint32_t even = ((a & 0x00FF00FF) + (b & 0x00FF00FF) + (c & 0x00FF00FF) + (d & 0x00FF00FF) + 0x00020002) >> 2;
    const uint32_t odd = (((a >> 8) & 0x00FF00FF) + ((b >> 8) & 0x00FF00FF) + ((c >> 8) & 0x00FF00FF) +
                          ((d >> 8) & 0x00FF00FF) + 0x00020002) >>
                         2;
    // The shift moved the upper lane's two lowest bits into the top of the lower lane; the masks
    // drop them.
    return (even & 0x00FF00FF) | ((odd & 0x00FF00FF) << 8);
}

QImage halved(const QImage& source) {
    // An odd last column or row is left out: 101 pixels become 50, and column 100 is not read.
    const int width = source.width() / 2;
    const int height = source.height() / 2;
    QImage result(width, height, source.format());
    for (int y = 0; y < height; ++y) {
        const auto* upper = reinterpret_cast<const uint32_t*>(source.constScanLine(2 * y));
        const auto* lower = reinterpret_cast<const uint32_t*>(source.constScanLine(2 * y + 1));
        auto* out = reinterpret_cast<uint32_t*>(result.scanLine(y));
        int x = 0;
#ifdef __SSE2__
        // Four pixels at a time: the rows' mean, then the mean of each pair
        // (rounding up twice, as the byte mean does).
        for (; x + 4 <= width; x += 4) {
            const auto load = [](const uint32_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
            const __m128 first = _mm_castsi128_ps(_mm_avg_epu8(load(upper + 2 * x), load(lower + 2 * x)));
            const __m128 second = _mm_castsi128_ps(_mm_avg_epu8(load(upper + 2 * x + 4), load(lower + 2 * x + 4)));
            // Gathers pixels 0, 2, 4, 6 here and 1, 3, 5, 7 below, so that one average joins each
            // pixel with its right-hand neighbour. The float casts only reinterpret the bits, to
            // borrow a shuffle that takes two registers.
            const __m128i even = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_avg_epu8(even, odd));
        }
#endif
        for (; x < width; ++x) {
            out[x] = mean_of_four(upper[2 * x], upper[2 * x + 1], lower[2 * x], lower[2 * x + 1]);
        }
    }
    return result;
}

// Where a target pixel's centre falls in the source: the pixel before it and
// the weight of the one after, in 1/256.
struct Tap {
    int index;
    uint32_t weight;
};

std::vector<Tap> taps(int source, int target) {
    std::vector<Tap> result(static_cast<size_t>(target));
    const double step = double(source) / target;
    for (int i = 0; i < target; ++i) {
        // Pixel centres lie at half steps, hence the two 0.5 terms. From 5 pixels to 3 the step is
        // 1.667: target 0 falls at 0.333 (index 0, weight 85), target 1 at 2.0 (index 2, weight
        // 0), target 2 at 3.667 (index 3, weight 171).
        const double at = std::clamp((i + 0.5) * step - 0.5, 0.0, double(source - 1));
        // Stopping at the last pixel but one keeps index + 1 inside the source; a position on the
        // very last pixel becomes weight 256 instead. A source of one pixel gets index 0 and
        // weight 0.
        const int index = std::min(int(at), source - 2 < 0 ? 0 : source - 2);
        result[size_t(i)] = {index, uint32_t(std::lround((at - index) * 256))};
    }
    return result;
}

// a + (b - a) * weight / 256 for each channel.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t weight) {
    // The weights add up to 256, so a lane holds at most 255 * 256 = 65280 and cannot overflow its
    // 16 bits. The result is cut, not rounded: 100 and 200 at weight 64 give 32000 >> 8 = 125.
    const uint32_t keep = 256 - weight;
    const uint32_t even = (((a & 0x00FF00FF) * keep + (b & 0x00FF00FF) * weight) >> 8) & 0x00FF00FF;
    const uint32_t odd = ((((a >> 8) & 0x00FF00FF) * keep + ((b >> 8) & 0x00FF00FF) * weight) >> 8) & 0x00FF00FF;
    return even | (odd << 8);
}

#ifdef __SSE2__
// The same for the two pixels at `pair` (the low 64 bits), with `weights`
// holding 256 - weight four times and then weight four times.
inline uint32_t blend_pair(__m128i pair, __m128i weights) {
    const __m128i products = _mm_mullo_epi16(_mm_unpacklo_epi8(pair, _mm_setzero_si128()), weights);
    // The upper half holds the right-hand pixel's products and is added onto the left-hand one's.
    // Sums above 32767 look negative as signed lanes, so the shift has to be the logical one.
    const __m128i sum = _mm_srli_epi16(_mm_add_epi16(products, _mm_unpackhi_epi64(products, products)), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
}

// Four pixels of two lines at a time.
inline __m128i blend_lines(__m128i upper, __m128i lower, __m128i keep, __m128i weight) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(upper, zero), keep),
                                                     _mm_mullo_epi16(_mm_unpacklo_epi8(lower, zero), weight)),
                                       8);
    const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(upper, zero), keep),
                                                      _mm_mullo_epi16(_mm_unpackhi_epi8(lower, zero), weight)),
                                        8);
    return _mm_packus_epi16(low, high);
}
#endif

// Rows first, across whole lines, then columns from the blended line.
QImage bilinear(const QImage& source, QSize target) {
    QImage result(target, source.format());
    const std::vector<Tap> across = taps(source.width(), target.width());
    const std::vector<Tap> down = taps(source.height(), target.height());
    const int last_x = source.width() - 1;
    const int last_y = source.height() - 1;
    // One more pixel than the line, so that every column has a right-hand
    // neighbour to read.
    std::vector<uint32_t> line(static_cast<size_t>(source.width()) + 1);
#ifdef __SSE2__
    struct Lanes {
        // blend_pair()'s weights are read with an aligned load, which needs a 16-byte boundary.
        alignas(16) int16_t weights[8];
    };
    std::vector<Lanes> column_weights(across.size());
    for (size_t x = 0; x < across.size(); ++x) {
        for (int lane = 0; lane < 8; ++lane) {
            column_weights[x].weights[lane] = int16_t(lane < 4 ? 256 - across[x].weight : across[x].weight);
        }
    }
#endif
    for (int y = 0; y < target.height(); ++y) {
        const Tap row = down[size_t(y)];
        const auto* upper = reinterpret_cast<const uint32_t*>(source.constScanLine(row.index));
        // The cap matters for a source one line high, where both pointers name the same line.
        const auto* lower = reinterpret_cast<const uint32_t*>(source.constScanLine(std::min(row.index + 1, last_y)));
        int x = 0;
#ifdef __SSE2__
        const __m128i keep = _mm_set1_epi16(short(256 - row.weight));
        const __m128i weight = _mm_set1_epi16(short(row.weight));
        for (; x + 4 <= last_x + 1; x += 4) {
            const __m128i blended =
                blend_lines(_mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + x)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + x)), keep, weight);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line.data() + x), blended);
        }
#endif
        for (; x <= last_x; ++x) line[size_t(x)] = blend(upper[x], lower[x], row.weight);
        // Read only when the source is one pixel wide; otherwise taps() keeps index + 1 within the
        // line.
        line[size_t(last_x) + 1] = line[size_t(last_x)];
        auto* out = reinterpret_cast<uint32_t*>(result.scanLine(y));
        for (int column = 0; column < target.width(); ++column) {
            const uint32_t* at = line.data() + across[size_t(column)].index;
#ifdef __SSE2__
            out[column] =
                blend_pair(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)),
                           _mm_load_si128(reinterpret_cast<const __m128i*>(column_weights[size_t(column)].weights)));
#else
            out[column] = blend(at[0], at[1], across[size_t(column)].weight);
#endif
        }
    }
    return result;
}

}  // namespace

QImage shrink_image(const QImage& source, QSize target) {
    if (source.isNull() || target.isEmpty()) return QImage();
    QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32_Premultiplied
                       ? source
                       : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    while (image.width() >= 2 * target.width() && image.height() >= 2 * target.height()) image = halved(image);
    // Halving can land on the target exactly: 1200 × 800 reaches 300 × 200 in two rounds. From
    // 1000 × 600 it stops at 500 × 300, as 500 is less than twice 300, and bilinear() does the
    // rest.
    if (image.size() == target) return image;
    return bilinear(image, target);
}

}  // namespace orvelune
