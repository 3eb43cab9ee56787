/*
 * Turns an RGB picture into the three planes of a 4:2:0 video frame. For each source size, a map
 * per plane records which source pixels every output column and row blends; the maps are kept
 * until a picture of another size arrives. Each picture is first converted to Y, Cb and Cr at its
 * own size. Every plane is then scaled across into a scratch buffer and down into the caller's
 * memory, with border and black filled in around it. The maps and buffers are members that each
 * call overwrites, so one scaler must not serve two calls at once.
 */
#include "yuv_picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {

namespace {

// BT.709 in studio range, in 16.16 fixed point.
constexpr int32_t fixed16(double v) { return int32_t(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1.0 - kKr - kKb;
// The three luma weights sum to 56284, which is 219/255 in 16.16, so white comes to 16 + 219 = 235
// and black stays at 16.
constexpr int32_t kYr = fixed16(kKr * 219 / 255), kYg = fixed16(kKg * 219 / 255), kYb = fixed16(kKb * 219 / 255);
constexpr double kCbScale = 224.0 / 255 / (2 * (1 - kKb)), kCrScale = 224.0 / 255 / (2 * (1 - kKr));
// Each colour difference is scaled to a swing of 112 either side of 128: pure blue gives Cb 240,
// full yellow gives 16.
constexpr int32_t kCbr = fixed16(-kKr * kCbScale), kCbg = fixed16(-kKg * kCbScale),
                  kCbb = fixed16((1 - kKb) * kCbScale);
constexpr int32_t kCrr = fixed16((1 - kKr) * kCrScale), kCrg = fixed16(-kKg * kCrScale),
                  kCrb = fixed16(-kKb * kCrScale);

}  // namespace

// Reads three bytes in the order R, G, B. The half added before the shift rounds to nearest, and
// the offsets of 16 and 128 keep every sum positive, so the shift and the narrowing to a byte lose
// nothing but the fraction.
Yuv toYuv(const uint8_t* rgb)
{
    const int32_t r = rgb[0], g = rgb[1], b = rgb[2];
    return {uint8_t((kYr * r + kYg * g + kYb * b + (16 << 16) + (1 << 15)) >> 16),
            uint8_t((kCbr * r + kCbg * g + kCbb * b + (128 << 16) + (1 << 15)) >> 16),
            uint8_t((kCrr * r + kCrg * g + kCrb * b + (128 << 16) + (1 << 15)) >> 16)};
}

namespace {

enum class Region : uint8_t { Black, Border, Picture };

// Where one output sample of a plane falls along one axis and, inside the picture, the two
// source pixels it blends. Sharp enlargement: the picture is first enlarged a whole number of
// times (at least the output size) by repeating pixels, then resampled linearly to its exact
// size, so only samples on a source pixel's edge mix two colours.
struct Tap {
    Region region = Region::Black;
    int first = 0, second = 0;  // source pixels
    int weight = 0;             // of `second`, in 1/256
};

// `samples` of a plane whose samples are `step` output pixels apart, for a picture of
// `sourceLength` pixels placed at [start, start + length) with `border` pixels around it.
std::vector<Tap> axisTaps(int samples, int step, int start, int length, int border, int sourceLength)
{
    // Rounded up, so the repeated picture is never smaller than the output. A picture being shrunk
    // gets a factor of 1, which leaves a plain blend of two neighbouring pixels.
    const int factor = std::max(1, (length + sourceLength - 1) / sourceLength);
    const int enlarged = sourceLength * factor;
    auto taps = std::vector<Tap>(size_t(samples));
    for (int i = 0; i < samples; ++i) {
        Tap& t = taps[size_t(i)];
        // The middle of the sample in output pixels. With a step of 2 the first chroma sample
        // covers pixels 0 and 1 and has its centre at 1.0.
        const double centre = (i + 0.5) * step;
        if (centre < start - border || centre >= start + length + border) continue;
        t.region = Region::Border;
        if (centre < start || centre >= start + length) continue;
        t.region = Region::Picture;
        // Position among the repeated pixels, counted from the centre of the first. The clamp
        // holds samples at the picture's edges to the outermost pixel. Two source pixels over
        // three samples give factor 2 and positions 0.17, 1.5 and 2.83: the outer samples are pure
        // and the middle one is an even mix, weight 128.
        const double u = std::clamp((centre - start) * enlarged / length - 0.5, 0.0, double(enlarged - 1));
        const int at = int(u);
        t.first = at / factor;
        t.second = std::min(at + 1, enlarged - 1) / factor;
        t.weight = t.first == t.second ? 0 : int(std::lround((u - at) * 256));
        // A fraction that rounds up to 256 means the second pixel alone, so it becomes the first
        // with weight 0. Render can then take weight 0 as a plain copy.
        if (t.weight == 256) t.first = t.second;
        if (t.weight == 0 || t.weight == 256) t.weight = 0;
    }
    return taps;
}

}  // namespace

// One plane of the output frame for one source size.
struct YuvPictureScaler::PlaneMap {
    int width = 0, height = 0;
    std::vector<Tap> columns, rows;
    // Boundaries in ascending order, each range ending where the next begins: black, border,
    // picture, border, black. A region with no columns gives an empty range.
    int frameLeft = 0, pictureLeft = 0, pictureRight = 0, frameRight = 0;  // column ranges
    std::vector<uint8_t> scaledRows;  // each source row scaled across the picture's columns

    void build(int w, int h, int step, const FrameLayout& l, int sourceWidth, int sourceHeight)
    {
        width = w;
        height = h;
        columns = axisTaps(w, step, l.x, l.width, l.border, sourceWidth);
        rows = axisTaps(h, step, l.y, l.height, l.border, sourceHeight);
        auto firstOf = [&](auto pred) {
            return int(std::find_if(columns.begin(), columns.end(), pred) - columns.begin());
        };
        // A search that finds nothing returns the plane's width, so the fills that depend on it
        // have length zero and stay inside the row.
        frameLeft = firstOf([](const Tap& t) { return t.region != Region::Black; });
        pictureLeft = firstOf([](const Tap& t) { return t.region == Region::Picture; });
        pictureRight = pictureLeft;
        while (pictureRight < w && columns[size_t(pictureRight)].region == Region::Picture) ++pictureRight;
        frameRight = pictureRight;
        while (frameRight < w && columns[size_t(frameRight)].region == Region::Border) ++frameRight;
        scaledRows.resize(size_t(sourceHeight) * size_t(pictureRight - pictureLeft));
    }

    void render(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t border, uint8_t black, uint8_t* out,
                int linesize)
    {
        const size_t span = size_t(pictureRight - pictureLeft);
        // Scaling every source row across once, before any output row is built, lets all the
        // output rows that show it share the work.
        for (int r = 0; r < sourceHeight; ++r) {
            const uint8_t* in = source + size_t(r) * size_t(sourceWidth);
            uint8_t* scaled = &scaledRows[size_t(r) * span];
            for (size_t j = 0; j < span; ++j) {
                const Tap& t = columns[size_t(pictureLeft) + j];
                // The weights sum to 256, so the result cannot exceed 255; 128 rounds to nearest.
                scaled[j] = uint8_t((in[t.first] * (256 - t.weight) + in[t.second] * t.weight + 128) >> 8);
            }
        }
        for (int y = 0; y < height; ++y) {
            uint8_t* row = out + size_t(y) * size_t(linesize);
            const Tap& t = rows[size_t(y)];
            if (t.region == Region::Black) {
                std::memset(row, black, size_t(width));
                continue;
            }
            std::memset(row, black, size_t(frameLeft));
            std::memset(row + frameLeft, border, size_t(pictureLeft - frameLeft));
            std::memset(row + pictureRight, border, size_t(frameRight - pictureRight));
            std::memset(row + frameRight, black, size_t(width - frameRight));
            uint8_t* inside = row + pictureLeft;
            if (t.region == Region::Border) {
                std::memset(inside, border, span);
            } else if (t.weight == 0) {
                std::memcpy(inside, &scaledRows[size_t(t.first) * span], span);
            } else {
                const uint8_t* a = &scaledRows[size_t(t.first) * span];
                const uint8_t* b = &scaledRows[size_t(t.second) * span];
                for (size_t j = 0; j < span; ++j)
                    inside[j] = uint8_t((a[j] * (256 - t.weight) + b[j] * t.weight + 128) >> 8);
            }
        }
    }
};

YuvPictureScaler::YuvPictureScaler(int width, int height)
    : width_(width), height_(height), layout_(layoutFrame(width, height)), planes_(3)
{
}

// Defined here because destroying the vector needs PlaneMap complete, and the header only declares
// it.
YuvPictureScaler::~YuvPictureScaler() = default;

void YuvPictureScaler::scale(const pc::Picture& p, uint8_t* const planes[3], const int linesizes[3])
{
    // The mapped size starts at 0 x 0, so the first real picture builds the maps. The layout
    // depends on the frame size alone and is never rebuilt.
    if (p.width != mappedWidth_ || p.height != mappedHeight_) {
        planes_[0].build(width_, height_, 1, layout_, p.width, p.height);
        planes_[1].build(width_ / 2, height_ / 2, 2, layout_, p.width, p.height);
        planes_[2].build(width_ / 2, height_ / 2, 2, layout_, p.width, p.height);
        mappedWidth_ = p.width;
        mappedHeight_ = p.height;
    }
    // The picture must hold three bytes for each of these pixels. Converting before scaling costs
    // one conversion per source pixel, however large the frame is.
    const size_t pixels = size_t(p.width) * size_t(p.height);
    for (std::vector<uint8_t>& plane : sourcePlanes_) plane.resize(pixels);
    const uint8_t* in = p.rgb.data();
    for (size_t i = 0; i < pixels; ++i, in += 3) {
        const Yuv c = toYuv(in);
        sourcePlanes_[0][i] = c.y;
        sourcePlanes_[1][i] = c.cb;
        sourcePlanes_[2][i] = c.cr;
    }
    const Yuv border = toYuv(p.border);
    const uint8_t borders[3] = {border.y, border.cb, border.cr};
    const uint8_t blacks[3] = {kVideoBlack.y, kVideoBlack.cb, kVideoBlack.cr};
    for (int k = 0; k < 3; ++k)
        planes_[size_t(k)].render(sourcePlanes_[k].data(), p.width, p.height, borders[k], blacks[k], planes[k],
                                  linesizes[k]);
}

}  // namespace host
