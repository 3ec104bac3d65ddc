// A tone file as the sound layer reads it: every place it reports lies within the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/sound/WavReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sound::WavPcm pcm;
    if (sound::ReadWav(data, size, &pcm, nullptr)) {
        if (pcm.dataOffset > size || pcm.dataSize > size - pcm.dataOffset || pcm.dataSize == 0 ||
            pcm.dataSize % static_cast<size_t>(pcm.FrameBytes()) != 0)
            abort();
    }
    return 0;
}
