/*
 * Writes the image as 8-bit RGB through libpng's simplified interface, with rows of width * 3
 * bytes and no padding, and reports a failure under the shown name.
 */
#include "host/editor_window/editor_window.h"

#include "host/support/host_error.h"

#include <png.h>

void writePng(const std::string& path, const std::string& shownName, const RgbImage& image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), image.width * 3, nullptr) == 0)
        failFile(shownName + ": cannot write the PNG (" + png.message + ")");
}
