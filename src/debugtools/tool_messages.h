// The payloads the script debugger hands its tool: the program's files and
// names, the breakpoints, the call frames and the contents of the machine's pages;
// and the one block the tool hands back, a variable's new value. A payload that
// cannot be built whole is not built at all (false).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debugtools/break_point.h"
#include "debugtools/model.h"

class IDebugFile;

namespace dpanalysis {

namespace message {
inline constexpr std::uint32_t kHello = 0x900;
inline constexpr std::uint32_t kClose = 0x901;
inline constexpr std::uint32_t kProgramData = 0x902;
inline constexpr std::uint32_t kBreakPoints = 0x903;
inline constexpr std::uint32_t kRunningState = 0x904;
inline constexpr std::uint32_t kCommand = 0x905;
inline constexpr std::uint32_t kFrames = 0x906;
inline constexpr std::uint32_t kToggleBreakPoint = 0x907;
inline constexpr std::uint32_t kSwitchBreakPoint = 0x908;
inline constexpr std::uint32_t kValueLine = 0x909;
inline constexpr std::uint32_t kOpenSource = 0x90A;
inline constexpr std::uint32_t kLocateVariable = 0x90B;
inline constexpr std::uint32_t kFrameVariables = 0x90C;
inline constexpr std::uint32_t kPageVariables = 0x90D;
inline constexpr std::uint32_t kPageTable = 0x90E;
inline constexpr std::uint32_t kPageView = 0x90F;
inline constexpr std::uint32_t kSetValue = 0x910;
inline constexpr std::uint32_t kLocate = 0x911;
inline constexpr std::uint32_t kReferenceCheck = 0x912;
inline constexpr std::uint32_t kReferences = 0x913;
// The authoring environment's link: it announces itself with a hello of its own
// and is asked to open a source file at a line (the name travels as a
// zero-terminated block under kOpenSourceMapping, the line in wParam).
inline constexpr std::uint32_t kAuthoringHello = 0x400;
inline constexpr std::uint32_t kAuthoringOpenSource = 0x401;
inline constexpr std::uint32_t kAuthoringClose = 0x402;
}  // namespace message

inline constexpr char kReplyMapping[] = "RynxVMDPAnalysis";
inline constexpr char kVariableMapping[] = "RynxVMDPVariable";
inline constexpr char kReceiveMapping[] = "RynxVMDPVReceive";

using Payload = std::vector<std::uint8_t>;

bool BuildProgramData(IDebugFile& debugFile, Payload& out);
// The records (file, line, enabled), then per record its condition kind, text
// and state (conditionstate).
void BuildBreakPoints(const CBreakPointList& list, Payload& out);
// The return position of each frame is looked up in the debug information.
bool BuildFrames(const CModel& model, Payload& out);
// page -1 is the current function page.
bool BuildFrameVariables(const CModel& model, int page, Payload& out);
bool BuildPageVariables(const CModel& model, int page, int slot, Payload& out);
bool BuildPageTable(const CModel& model, Payload& out);
// Resolves (page, slot) as the page view does: -3 a frame, -2 the current
// function page, a slot the page it holds; `resolved` is the page shown.
bool BuildPageImage(const CModel& model, int page, int slot, int& resolved, Payload& out);
bool BuildReferenceCheck(const CModel& model, bool& agree, Payload& out);
bool BuildReferences(const CModel& model, int page, Payload& out);
bool BuildLocate(const CModel& model, int page, int slot, Payload& out);
// Applies the block of message 0x910; false when nothing changed.
bool ApplySetValue(const CModel& model, const Payload& block);

}  // namespace dpanalysis
