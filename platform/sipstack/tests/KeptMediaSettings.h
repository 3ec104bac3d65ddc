// Gives the stack its media settings back, as they were when this was made, when it ends. The
// settings outlive init and uninit (they belong to the process), so a test that changes codecs,
// devices, video or the open flags keeps a KeptMediaSettings to leave none of it to the next.
#pragma once

#include "platform/sipstack/SipStack.h"
#include "platform/sipstack/re/ReStack.h"

namespace sipstack::re {

class KeptMediaSettings {
public:
    KeptMediaSettings() : m_saved(ReStack::Instance().Media()) {}
    ~KeptMediaSettings() {
        ReStack::Instance().UpdateMedia([this](MediaSettings& media) { media = m_saved; });
        set_remote_video_open(m_saved.remoteVideoOpen);  // the flags the media threads read
        set_local_video_open(m_saved.localVideoOpen);
    }
    KeptMediaSettings(const KeptMediaSettings&) = delete;
    KeptMediaSettings& operator=(const KeptMediaSettings&) = delete;

private:
    MediaSettings m_saved;
};

}  // namespace sipstack::re
