#include "RowBlockEncoder.h"

#include <new>

#include "BlockCode.h"
#include "RsCodec.h"

namespace fennor {

namespace {

constexpr int kFirstRoot = 101;
constexpr int kPad = 100;
// Rows + 4 parity must stay below 254.
constexpr int kMaxRows = 249;

struct LibraryCode {
    RsCodecPtr codec;
    std::unique_ptr<BlockCode> code;
};

const BlockCode* TheLibraryCode() {
    // Never released, so that no caller can meet it half destroyed at exit.
    static const LibraryCode* library = [] {
        auto* lib = new (std::nothrow) LibraryCode;
        if (lib == nullptr) return lib;
        lib->codec.reset(rs_codec_create(8, 0x11D, kFirstRoot, 1, kRowBlockParityCount, kPad));
        if (lib->codec) lib->code = BlockCode::Create(lib->codec.get());
        return lib;
    }();
    return library != nullptr ? library->code.get() : nullptr;
}

}  // namespace

int EncodeRowBlock(int rowLen, int parityRows, int totalLen, const uint8_t* const* rows,
                   uint8_t* const* parity) {
    if (rowLen <= 0) return kRowsBadSize;
    if (totalLen % rowLen != 0) return kRowsNotMultiple;
    if (totalLen <= 0 || parityRows <= 0) return kRowsBadSize;
    const int rowCount = totalLen / rowLen;
    if (rowCount > kMaxRows) return kRowsBadSize;
    if (parityRows > kRowBlockParityCount) return kRowsTooManyParity;
    const BlockCode* code = TheLibraryCode();
    if (code == nullptr) return kRowsNoCode;
    const int used = rowCount < kRowBlockDataCount ? rowCount : kRowBlockDataCount;
    // Fewer than 4 parity rows get the last parity symbols.
    code->Encode(rowLen, used, rows, kRowBlockParityCount - parityRows, parityRows, parity);
    return kRowsOk;
}

}  // namespace fennor
