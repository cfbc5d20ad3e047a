// Planted for the layer-order test: base reaching up into the machine.
#pragma once

#include <cstdint>

#include "base/sjis.h"
#include "vm/machine.h"
