// JPEG rows through libjpeg, error trap as in JpegSource.cpp.
#include <csetjmp>

#include <jpeglib.h>

#include "platform/image/RowSink.h"

namespace lumavo::image {
namespace {

// The manager must stay the first member: libjpeg holds a pointer to it, which JpegWriteErrorExit
// casts back to the whole struct.
struct JpegWriteTrap {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

[[noreturn]] void JpegWriteErrorExit(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegWriteTrap*>(info->err)->jump, 1);
}

void JpegWriteSilence(j_common_ptr) {}

class JpegSink final : public RowSink {
public:
    ~JpegSink() override {
        if (m_created) jpeg_destroy_compress(&m_info);
    }

    bool Open(FILE* file, int width, int height, int quality) {
        // The error manager goes in before jpeg_create_compress, which can already report errors
        // through it.
        m_info.err = jpeg_std_error(&m_trap.manager);
        m_trap.manager.error_exit = JpegWriteErrorExit;
        m_trap.manager.output_message = JpegWriteSilence;
        if (setjmp(m_trap.jump)) return false;
        jpeg_create_compress(&m_info);
        m_created = true;
        jpeg_stdio_dest(&m_info, file);
        m_info.image_width = static_cast<JDIMENSION>(width);
        m_info.image_height = static_cast<JDIMENSION>(height);
        m_info.input_components = 3;
        m_info.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space and include a quality of their own, so this call
        // belongs after the one and before jpeg_set_quality.
        jpeg_set_defaults(&m_info);
        jpeg_set_quality(&m_info, quality, TRUE);
        jpeg_start_compress(&m_info, TRUE);
        return true;
    }

    bool WriteRow(const uint8_t* rgb) override {
        // Armed again in each member, because a jump to the setjmp of a function that has returned
        // is undefined.
        if (setjmp(m_trap.jump)) return false;
        JSAMPROW rows[1] = {const_cast<JSAMPLE*>(rgb)};
        return jpeg_write_scanlines(&m_info, rows, 1) == 1;
    }

    bool Finish() override {
        if (setjmp(m_trap.jump)) return false;
        // libjpeg raises an error here if fewer than image_height rows were written, which comes
        // back as false.
        jpeg_finish_compress(&m_info);
        return true;
    }

private:
    jpeg_compress_struct m_info{};
    JpegWriteTrap m_trap{};
    bool m_created = false;
};

}  // namespace

std::unique_ptr<RowSink> OpenJpegSink(FILE* file, int width, int height, int quality) {
    auto sink = std::make_unique<JpegSink>();
    // On failure the unique_ptr destroys the sink, and m_created tells the destructor whether
    // there is a libjpeg object to release.
    if (!sink->Open(file, width, height, quality)) return nullptr;
    return sink;
}

}  // namespace lumavo::image
