// The skinned controls of the panel: the layer, the image layer, the button layer and the fade
// timer the buttons share. Includes their headers, for code that wants all of them.
#pragma once

#include "kit/ButtonLayer.h"
#include "kit/HitTimer.h"
#include "kit/ImageLayer.h"
#include "kit/Layer.h"
