// Effect filters over float samples, and the chain built from an effect's
// definition node.
#pragma once

#include <vector>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "sound/wave_format.h"

class IEXTreeReader;

namespace tamber {

// Samples are the source's integer values as floats, not normalised. A filter
// may lengthen a vector toward maxFrames, never beyond, and never shortens one.
class IFilterProcess : public IInterface {
public:
    virtual void Process(std::vector<float>& samples, int maxFrames) = 0;
    virtual void ProcessStereo(std::vector<float>& left, std::vector<float>& right, int maxFrames) = 0;
    // Frames the filter adds after `sourceFrames` frames of data.
    virtual int GetTailLength(int sourceFrames) = 0;
    virtual bool IsStereoOnly() = 0;

protected:
    ~IFilterProcess() = default;
};

using FilterChain = std::vector<common::CInterfacePtr<IFilterProcess>>;

// One filter per child node of the effect's node, in order; nodes of unknown
// type are left out.
FilterChain BuildFilterChain(IEXTreeReader* node, IWaveFormat* format);

}  // namespace tamber
