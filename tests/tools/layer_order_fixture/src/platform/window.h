// Planted for the layer-order test: the platform layer may include host headers.
#pragma once

#include <SDL.h>
#include <unistd.h>
