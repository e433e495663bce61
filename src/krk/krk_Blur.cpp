/*
 * Blurs a single-channel image in place. applyBlurBW checks the image, clamps the radius and then
 * calls blurLine over every row and every column, so the column pass reads pixels the row pass has
 * already blurred. One stack buffer of 2r + 1 bytes serves every pass, because each call to
 * blurLine fills it again before reading it. blurLine keeps a weighted sum and two half sums, and
 * updates them as the kernel slides.
 */
#include "krk/krk_Blur.h"

#include <vector>

namespace krk
{
namespace detail
{
// clang-format off
const std::uint16_t stackBlurMultipliers[255] = {
    512, 512, 456, 512, 328, 456, 335, 512, 405, 328, 271, 456, 388, 335, 292, 512,
    454, 405, 364, 328, 298, 271, 496, 456, 420, 388, 360, 335, 312, 292, 273, 512,
    482, 454, 428, 405, 383, 364, 345, 328, 312, 298, 284, 271, 259, 496, 475, 456,
    437, 420, 404, 388, 374, 360, 347, 335, 323, 312, 302, 292, 282, 273, 265, 512,
    497, 482, 468, 454, 441, 428, 417, 405, 394, 383, 373, 364, 354, 345, 337, 328,
    320, 312, 305, 298, 291, 284, 278, 271, 265, 259, 507, 496, 485, 475, 465, 456,
    446, 437, 428, 420, 412, 404, 396, 388, 381, 374, 367, 360, 354, 347, 341, 335,
    329, 323, 318, 312, 307, 302, 297, 292, 287, 282, 278, 273, 269, 265, 261, 512,
    505, 497, 489, 482, 475, 468, 461, 454, 447, 441, 435, 428, 422, 417, 411, 405,
    399, 394, 389, 383, 378, 373, 368, 364, 359, 354, 350, 345, 341, 337, 332, 328,
    324, 320, 316, 312, 309, 305, 301, 298, 294, 291, 287, 284, 281, 278, 274, 271,
    268, 265, 262, 259, 257, 507, 501, 496, 491, 485, 480, 475, 470, 465, 460, 456,
    451, 446, 442, 437, 433, 428, 424, 420, 416, 412, 408, 404, 400, 396, 392, 388,
    385, 381, 377, 374, 370, 367, 363, 360, 357, 354, 350, 347, 344, 341, 338, 335,
    332, 329, 326, 323, 320, 318, 315, 312, 310, 307, 304, 302, 299, 297, 294, 292,
    289, 287, 285, 282, 280, 278, 275, 273, 271, 269, 267, 265, 263, 261, 259};

const std::uint8_t stackBlurShifts[255] = {
     9, 11, 12, 13, 13, 14, 14, 15, 15, 15, 15, 16, 16, 16, 16, 17,
    17, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 18, 18, 18, 19,
    19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 20, 20, 20,
    20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 21,
    21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21,
    21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22,
    22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22,
    22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 23,
    23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
    23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
    23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
    23, 23, 23, 23, 23, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24};
// clang-format on
} // namespace detail

namespace
{
/** One pass over a line of count pixels spaced step bytes apart. The stack holds the 2r + 1
    pixels under the kernel; sumIn and sumOut hold the pixels of its rising and falling halves,
    so that moving the kernel one pixel costs a few additions. */
void blurLine(std::uint8_t* line, int count, int step, unsigned radius, std::vector<std::uint8_t>& stack)
{
    // div is the stack's length; the stack is a ring indexed modulo div.
    const auto div = 2 * radius + 1;
    const auto multiplier = (std::uint32_t)detail::stackBlurMultipliers[radius];
    const auto shift = detail::stackBlurShifts[radius];
    // applyBlurBW passes only lines of at least one pixel, so last never wraps around.
    const auto last = (unsigned)count - 1;
    const auto pixel = [line, step](unsigned i) { return (std::uint32_t)line[(size_t)i * (size_t)step]; };

    // At most 255 x 255^2 x 259 = 4,294,576,125: unsigned 32-bit holds it.
    std::uint32_t sum = 0, sumIn = 0, sumOut = 0;

    // The left half and centre, slots 0..radius, repeat the first pixel with weights 1..radius +
    // 1. With radius 2 and a first pixel of 10, sum = 10 x (1 + 2 + 3) = 60 and sumOut = 30.
    const auto first = pixel(0);
    for (unsigned i = 0; i <= radius; ++i)
    {
        stack[i] = (std::uint8_t)first;
        sum += first * (i + 1);
        sumOut += first;
    }

    // Slots radius + 1..2r hold pixels 1..radius, clamped to the last pixel on short lines, with
    // weights radius down to 1. With radius 2 and pixels 20 and 30, sum gains 20 x 2 + 30 x 1 =
    // 70, reaching 130.
    for (unsigned i = 1; i <= radius; ++i)
    {
        const auto p = pixel(juce::jmin(i, last));
        stack[i + radius] = (std::uint8_t)p;
        sum += p * (radius + 1 - i);
        sumIn += p;
    }

    // stackPointer marks the centre slot; readPosition marks the last pixel copied into the stack.
    auto stackPointer = radius;
    auto readPosition = juce::jmin(radius, last);

    for (unsigned x = 0; x <= last; ++x)
    {
        // Writing in place is sound because pixel x is already held in the stack. At x = last the
        // re-read last pixel has been overwritten, but no further output uses it.
        line[(size_t)x * (size_t)step] = (std::uint8_t)((sum * multiplier) >> shift);
        sum -= sumOut;

        // The slot radius behind the centre holds the oldest pixel. It leaves the kernel and the
        // incoming pixel takes its place.
        auto stackStart = stackPointer + div - radius;
        if (stackStart >= div)
            stackStart -= div;

        sumOut -= stack[stackStart];

        // Always ahead of the pixel just written, until it rests on the last one.
        if (readPosition < last)
            ++readPosition;

        const auto incoming = pixel(readPosition);
        stack[stackStart] = (std::uint8_t)incoming;
        sumIn += incoming;
        // Adding sumIn raises each rising-half weight by one; subtracting sumOut above lowered
        // each falling-half weight by one.
        sum += sumIn;

        // When the centre moves on, the new centre pixel passes from the rising half to the
        // falling half.
        if (++stackPointer >= div)
            stackPointer = 0;

        sumOut += stack[stackPointer];
        sumIn -= stack[stackPointer];
    }
}
} // namespace

void applyBlurBW(juce::Image& image, unsigned radius)
{
    if (!image.isValid() || image.getWidth() <= 0 || image.getHeight() <= 0)
        return;

    jassert(image.getFormat() == juce::Image::SingleChannel);
    if (image.getFormat() != juce::Image::SingleChannel)
        return;

    // The tables have 255 entries, so the radius must stay below 255.
    radius = juce::jlimit(2u, 254u, radius);

    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    // Every blurLine call fills all 2r + 1 slots before it reads any of them.
    std::vector<std::uint8_t> stack(2 * radius + 1);

    for (int y = 0; y < data.height; ++y)
        blurLine(data.getLinePointer(y), data.width, data.pixelStride, radius, stack);

    // Columns step by the line stride: single-channel rows are padded.
    for (int x = 0; x < data.width; ++x)
        blurLine(data.getPixelPointer(x, 0), data.height, data.lineStride, radius, stack);
}
} // namespace krk
