// The processor features that pick the widest forms of the decoder's
// kernels.
#pragma once

namespace qmov {

// Whether the processor running this has the named feature: "avx2" or
// "sse4.1" (others, and every feature off x86, are false). Safe before main.
bool ProcessorHas(const char* feature);

// A stand-in for ProcessorHas, so that the choice of a form can be made for
// a processor other than this one.
using ProcessorFeatureTest = bool (*)(const char* feature);

}  // namespace qmov
