// The motion functions: the program keeps the clock and passes its time on
// every call, so a motion has no playback state of its own here.
#include "parts/animation/parts_motion.h"
#include "parts/library/partsengine_handlers.h"

namespace partsengine::library::fn {

ScriptValue ApplyMotion(const ryn3vm::CCallFrame& call)
{
    PlayPartsMotionOnParts(call.Int(0), call.String(1), call.Int(2), call.Int(3));
    return Void();
}

ScriptValue GetMotionBeginFrame(const ryn3vm::CCallFrame& call)
{
    return ScriptValue::MakeInt(GetPartsMotionBeginFrame(call.String(0)));
}

ScriptValue GetMotionEndFrame(const ryn3vm::CCallFrame& call)
{
    return ScriptValue::MakeInt(GetPartsMotionEndFrame(call.String(0)));
}

}  // namespace partsengine::library::fn
