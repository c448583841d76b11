/*
 * Takes a channel's input buffers from allocation and queueing, through copying out and
 * requeueing, to unpreparing and freeing.
 */
#include "sound/CaptureDriver.h"

#include "sound/WaveCmp.h"

#include <algorithm>
#include <cstring>

void AllocAndQueueInBuffers(TWaveChannel& channel) {
    channel.AllocInBuffers();
    channel.PrepareInHeaders();
    channel.AddNextInBuffer();
    channel.AddNextInBuffer();
}

size_t CopyAndRequeueInBuffer(TWaveChannel& channel, const char* PData, void* to, size_t bytes) {
    // The buffer's own length, not WaveInBufSz: that may have changed since the allocation.
    size_t length = 0;
    // A PData that matches neither header leaves length 0, so the output is all zeros.
    for (const WAVEHDR* h : {channel.InHeader1(), channel.InHeader2()})
        if (h && PData && h->lpData == PData) length = h->dwBufferLength;
    const size_t copied = std::min(bytes, length);
    if (copied > 0) std::memcpy(to, PData, copied);
    // For example, bytes 4096 with length 1024 copies 1024 and zeroes 3072.
    if (copied < bytes) std::memset(static_cast<char*>(to) + copied, 0, bytes - copied);
    // Must follow the copy, since recording can overwrite a queued buffer.
    channel.AddNextInBuffer();
    return copied;
}

void UnprepareAndFreeInBuffers(TWaveChannel& channel) {
    channel.UnprepareInHeaders();
    channel.FreeInBuffers();
}
