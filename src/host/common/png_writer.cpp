/*
 * Encodes RGB pixels as PNG through libpng and turns failures into a false result with a reason.
 * The path overload checks the size, opens the file and hands it to the stream overload, then
 * closes it. Errors inside libpng reach onPngError, which stores the reason in the caller's
 * Failure and jumps back to the setjmp in writePng.
 */
#include "png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/platform/platform.h"

namespace host {

namespace {

// libpng's own handler prints "libpng error: ..." beside the caller's line; this one only
// keeps the reason. A failing write leaves errno set, which says more than "Write Error".
struct Failure {
    std::string reason;
};

void onPngError(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    // Read first, because building the string below may itself change errno.
    const int number = errno;
    failure->reason = number != 0 ? std::strerror(number) : message;
    // libpng requires that an error handler does not return.
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

bool fitsPicture(std::span<const uint8_t> rgb, int width, int height, std::string& why)
{
    // The sign tests come before the casts, which would turn a negative size into a huge one.
    // Widening before multiplying avoids int overflow; a 4x2 picture needs 24 bytes.
    if (width > 0 && height > 0 && rgb.size() == size_t(width) * size_t(height) * 3) return true;
    why = "the picture is not " + std::to_string(width) + "x" + std::to_string(height) + " RGB pixels";
    return false;
}

}  // namespace

bool writePng(std::FILE* f, std::span<const uint8_t> rgb, int width, int height, std::string& why)
{
    if (!fitsPicture(rgb, width, height, why)) return false;
    Failure failure;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The null tests must precede setjmp, which needs a valid png. A later libpng error lands here
    // again with a nonzero value and takes the same cleanup.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        why = failure.reason.empty() ? "PNG encoding failed" : failure.reason;
        return false;
    }
    // Clears any stale value, so that a nonzero errno in the handler comes from the calls below.
    errno = 0;
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb.data() + size_t(y) * size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(f) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

bool writePng(const std::string& path, std::span<const uint8_t> rgb, int width, int height, std::string& why)
{
    // A picture of the wrong size makes no file.
    if (!fitsPicture(rgb, width, height, why)) return false;
    std::FILE* f = platform::openForWriting(path);
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    const bool written = writePng(f, rgb, width, height, why);
    // fclose runs whether or not the write succeeded, but its error is reported only after a good
    // write, so an earlier reason is kept.
    if (std::fclose(f) != 0 && written) {
        why = std::strerror(errno);
        return false;
    }
    return written;
}

}  // namespace host
