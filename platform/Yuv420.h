// Converts pictures of QImage::Format_RGB32 into the planes of YUV 4:2:0 that the video's H.264
// stream holds: BT.709, limited range (luma 16..235, chroma 16..240). Each pixel's luma comes from
// its own colour, and the chroma of each 2 x 2 block from the mean colour of its four pixels
// (sited at their centre), so a block's three planes depend on that block's pixels alone: a part
// of a picture converted on its own comes out exactly as it does in the whole picture, and the
// rest of the planes is not touched. Rounding is to the nearest value, within 1/100 of a step of
// the exact one. Holds no state: any thread may call it, on planes no other thread is using.
#pragma once

#include <cstddef>
#include <cstdint>

struct Yuv420Planes {
    uint8_t* y = nullptr;                            // luma, a byte a pixel
    uint8_t* u = nullptr;                            // Cb, a byte for each 2 x 2 block
    uint8_t* v = nullptr;                            // Cr
    ptrdiff_t yStride = 0, uStride = 0, vStride = 0; // bytes from one row to the next
};

// Converts the block of width x height pixels at (left, top) of the picture (rows of stride
// bytes, each pixel 0xffRRGGBB in native order) into the same place of out. left, top, width
// and height are even.
void ConvertToYuv420(const uint8_t* picture, ptrdiff_t stride, int left, int top, int width,
                     int height, const Yuv420Planes& out);
