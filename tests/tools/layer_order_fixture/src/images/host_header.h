// Planted for the layer-order test: a host header outside the platform layer.
#pragma once

#include <SDL.h>
