#pragma once
// The display's picture as a video frame: enlarged sharply to its place in the frame layout,
// framed by the overscan colour, black beyond, in the three planes of 4:2:0 BT.709 YUV. Pure
// arithmetic on bytes, apart from any encoder.
#include <cstdint>
#include <vector>

#include "host/common/frame_layout.h"
#include "pc/picture.h"

namespace host {

// BT.709 in studio range, the matrix players assume for HD video: luma and the two colour
// differences from 8-bit RGB.
struct Yuv {
    uint8_t y, cb, cr;
};
Yuv toYuv(const uint8_t* rgb);
inline constexpr Yuv kVideoBlack{16, 128, 128};

class YuvPictureScaler {
public:
    // For frames of width x height (both even).
    YuvPictureScaler(int width, int height);
    ~YuvPictureScaler();
    YuvPictureScaler(const YuvPictureScaler&) = delete;
    YuvPictureScaler& operator=(const YuvPictureScaler&) = delete;

    // Writes `picture` into the planes Y, Cb, Cr (the last two at half size), each row
    // `linesizes[k]` bytes after the one before.
    void scale(const pc::Picture& picture, uint8_t* const planes[3], const int linesizes[3]);

private:
    struct PlaneMap;
    int width_, height_;
    FrameLayout layout_;
    std::vector<PlaneMap> planes_;  // Y, Cb, Cr, for the source size last seen
    int mappedWidth_ = 0, mappedHeight_ = 0;
    std::vector<uint8_t> sourcePlanes_[3];  // the picture in Y, Cb, Cr at its own size
};

}  // namespace host
