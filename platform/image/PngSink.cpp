// PNG rows through libpng (8-bit RGB, not interlaced), error trap as in PngSource.cpp.
#include <csetjmp>

#include <png.h>

#include "platform/image/RowSink.h"

namespace lumavo::image {
namespace {

// libpng does not allow an error handler to return, so this jumps to the latest setjmp on
// png_jmpbuf.
[[noreturn]] void PngWriteError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void PngWriteWarning(png_structp, png_const_charp) {}

class PngSink final : public RowSink {
public:
    ~PngSink() override {
        if (m_png) png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
    }

    bool Open(FILE* file, int width, int height) {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError,
                                        PngWriteWarning);
        // Both create calls report failure by returning null, so they can run before the jump
        // buffer is armed.
        if (!m_png) return false;
        m_info = png_create_info_struct(m_png);
        if (!m_info) return false;
        if (setjmp(png_jmpbuf(m_png))) return false;
        png_init_io(m_png, file);
        // Rows are declared as 8-bit RGB, so WriteRow must be given width * 3 bytes. The header
        // has to be set before png_write_info writes it.
        png_set_IHDR(m_png, m_info, static_cast<png_uint_32>(width),
                     static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(m_png, m_info);
        return true;
    }

    bool WriteRow(const uint8_t* rgb) override {
        if (setjmp(png_jmpbuf(m_png))) return false;
        // png_write_row returns nothing; a failure arrives through the setjmp above, so getting
        // past this call means success.
        png_write_row(m_png, rgb);
        return true;
    }

    bool Finish() override {
        if (setjmp(png_jmpbuf(m_png))) return false;
        // Closes the PNG stream after the last row; null means no further metadata follows the
        // pixels.
        png_write_end(m_png, nullptr);
        return true;
    }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

}  // namespace

std::unique_ptr<RowSink> OpenPngSink(FILE* file, int width, int height) {
    auto sink = std::make_unique<PngSink>();
    if (!sink->Open(file, width, height)) return nullptr;
    return sink;
}

}  // namespace lumavo::image
