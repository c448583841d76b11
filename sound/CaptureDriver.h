// The steps an owner of a TWaveChannel runs from its open, data and close events, written once
// for the control panel, the offline renderer, the tests, benchmarks and fuzz targets:
//
//   OnInOpen:          AllocAndQueueInBuffers(channel)
//   OnInDataReceived:  (the owner's own checks and counters first, then)
//                      CopyAndRequeueInBuffer(channel, PData, copy, sizeof copy)
//                      (then the owner works on its copy)
//   OnInClose:         UnprepareAndFreeInBuffers(channel)
//
// The data step copies before it hands the buffer back, because once the buffer is queued
// again the device may write into it. It copies into memory the caller owns and allocates
// nothing, so it costs the same for every buffer. An owner that drops a buffer (a session
// that has ended) simply does not call it: the buffer then stays with the owner.
//
// Plain functions on the channel they are given; user-interface thread only, like the channel.
#pragma once

#include <cstddef>

class TWaveChannel;

// The open event: allocates both buffers, prepares their headers and queues both, buffer 1
// first.
void AllocAndQueueInBuffers(TWaveChannel& channel);

// The data event: copies the first bytes of the filled buffer at PData into to, then hands
// the buffer back to the device (nothing is queued while the channel is resetting). Never reads
// past the buffer: when it holds fewer than bytes (or PData is none of the channel's buffers)
// the rest of to is zeroed. Returns the number of bytes copied from the buffer.
size_t CopyAndRequeueInBuffer(TWaveChannel& channel, const char* PData, void* to, size_t bytes);

// The close event: unprepares both headers and frees both buffers.
void UnprepareAndFreeInBuffers(TWaveChannel& channel);
