// The pixel stores of the skinned controls and the operations that mix them, in one include:
// the geometry (kit/Geometry.h), the store both kinds share (kit/PixelStore.h), the 8-bit
// channel with its stream format (kit/Channel.h) and the 24-bit buffer with its blending and
// canvas (kit/RGBChannel.h).
#pragma once

#include "kit/Channel.h"
#include "kit/Geometry.h"
#include "kit/PixelStore.h"
#include "kit/RGBChannel.h"
