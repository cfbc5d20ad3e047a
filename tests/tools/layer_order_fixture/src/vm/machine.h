// Planted for the layer-order test: an include of a lower layer, which is fine.
#pragma once

#include "base/reaches_up.h"
