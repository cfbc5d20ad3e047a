// Planted for the layer-order test: a setup program may stand on the platform and base only.
#pragma once

#include "base/sjis.h"
#include "platform/window.h"
#include "setup/foyer/other.h"
#include "vm/machine.h"
