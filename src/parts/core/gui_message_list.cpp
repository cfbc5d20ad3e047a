/*
 * Turns events into messages that the program reads one at a time from the front of a queue.
 * OnEvent appends to the queue, or to a second list for the enter events, and MovePending later
 * joins that list to the queue's end. The front getters look at the first message without removing
 * it, so a reader takes its values and then calls PopFront. Save and Load work on a list the
 * caller passes in, so the two lists can be stored separately.
 */
#include "parts/core/gui_message_list.h"

#include <cstdio>

#include "base/file_image.h"
#include "parts/core/gui_component.h"

namespace partsengine {

namespace {

// The type picks the one field that counts; an unknown type gives empty text. The buffer holds the
// longest "%f" of a float: a sign, 39 digits, the point and 6 decimals make 47 characters.
std::string VariableText(const CGUIMessageVariable& v)
{
    char text[64];
    switch (v.type) {
        case 1:
            std::snprintf(text, sizeof text, "%d", v.intValue);
            return text;
        case 2:
            std::snprintf(text, sizeof text, "%f", static_cast<double>(v.floatValue));
            return text;
        case 3:
            return v.boolValue ? "1" : "0";
        case 4:
            return v.stringValue;
        default:
            return std::string();
    }
}

// Number 7 with the int 1 and the float 0.5 gives the 7 padded to ten columns, then " : ", the
// event name and "(1, 0.500000)". The long form puts valueA in brackets after the number.
std::string MessageText(const CGUIMessage& m, bool longForm)
{
    std::string values;
    for (const CGUIMessageVariable& v : m.variables) {
        values += VariableText(v) + ", ";
    }
    // Each value brought its own ", ", so the last two characters go. With no variables there is
    // nothing to cut, and size() - 2 would wrap around.
    if (!values.empty()) {
        values.resize(values.size() - 2);
    }
    char head[64];
    if (longForm) {
        std::snprintf(head, sizeof head, "%10d(%10d) : ", m.number, m.valueA);
    } else {
        std::snprintf(head, sizeof head, "%10d : ", m.number);
    }
    return head + GetEventName(m.code) + "(" + values + ")";
}

}  // namespace

void CGUIMessageList::OnEvent(IEventSender* sender, IEventArgs* args)
{
    if (args != nullptr) {
        // The inner parts of a control speak for it: the program knows only the control.
        const CGUIComponent* part = SenderPart(sender);
        // Inner parts can be nested, so the climb goes on until a part without an owner is
        // reached. A null part skips it and is passed on as a layer-level event.
        while (part != nullptr && part->GetOwner() != nullptr) {
            part = part->GetOwner();
        }
        OnEvent(part, args->GetEventCode(), args->GetVariables());
    }
}

void CGUIMessageList::OnEvent(const CGUIComponent* sender, int32_t code,
                              const std::vector<CGUIMessageVariable>& variables)
{
    CGUIMessage message;
    if (sender != nullptr) {
        message.number = sender->GetNumber();
        message.valueA = sender->Model().valueA;
        message.valueB = sender->Model().valueB;
    }
    message.code = code;
    message.variables = variables;
    // Enter events wait in pending_. When an enter is followed by another event before MovePending
    // runs, the other one is therefore read first.
    auto& target = code == kEventMouseEnter || code == kEventDropEnter ? pending_ : queue_;
    target.push_back(std::move(message));
}

// Keeps the order within the held messages and puts them behind all that is queued. The clear is
// needed because moving the messages out leaves emptied entries in pending_.
void CGUIMessageList::MovePending()
{
    for (CGUIMessage& m : pending_) {
        queue_.push_back(std::move(m));
    }
    pending_.clear();
}

void CGUIMessageList::Clear()
{
    queue_.clear();
    pending_.clear();
}

void CGUIMessageList::PopFront()
{
    if (!queue_.empty()) {
        queue_.erase(queue_.begin());
    }
}

// Moves one part's messages ahead of the others without changing the order inside either group,
// and takes its pending ones along. With queue 3, 7, 3, 5 and pending 7, 3, the number 7 gives
// queue 7, 7, 3, 3, 5 and pending 3.
void CGUIMessageList::BringToFront(int32_t number)
{
    // An empty queue ends the call here, so matching messages in pending_ stay held back.
    if (queue_.empty()) {
        return;
    }
    std::vector<CGUIMessage> front, rest, pendingRest;
    for (CGUIMessage& m : queue_) {
        (m.number == number ? front : rest).push_back(std::move(m));
    }
    for (CGUIMessage& m : pending_) {
        (m.number == number ? front : pendingRest).push_back(std::move(m));
    }
    for (CGUIMessage& m : rest) {
        front.push_back(std::move(m));
    }
    queue_ = std::move(front);
    pending_ = std::move(pendingRest);
}

// The pointer leads into the front message and is good only until the queue next changes. Null
// stands for an empty queue or an index out of range, which the getters turn into their zero
// values.
const CGUIMessageVariable* CGUIMessageList::FrontVariable(int32_t index) const
{
    if (queue_.empty() || index < 0 || static_cast<size_t>(index) >= queue_.front().variables.size()) {
        return nullptr;
    }
    return &queue_.front().variables[static_cast<size_t>(index)];
}

// The type is not compared: the int field comes back even when the variable's type names another
// field.
int32_t CGUIMessageList::GetFrontInt(int32_t index) const
{
    const auto* v = FrontVariable(index);
    return v != nullptr ? v->intValue : 0;
}

float CGUIMessageList::GetFrontFloat(int32_t index) const
{
    const auto* v = FrontVariable(index);
    return v != nullptr ? v->floatValue : 0.0f;
}

bool CGUIMessageList::GetFrontBool(int32_t index) const
{
    const auto* v = FrontVariable(index);
    return v != nullptr && v->boolValue;
}

std::string CGUIMessageList::GetFrontString(int32_t index) const
{
    const auto* v = FrontVariable(index);
    return v != nullptr ? v->stringValue : std::string();
}

std::string CGUIMessageList::Dump(bool longForm) const
{
    std::string out;
    for (const auto* list : {&queue_, &pending_}) {
        for (const CGUIMessage& m : *list) {
            out += MessageText(m, longForm) + "\r\n";
        }
    }
    return out;
}

// Each list starts with its count, and each variable with its type byte, which tells Load what
// value follows. An unknown type writes the byte alone.
bool CGUIMessageList::Save(fileimage::CFileImageMaker& out, const std::vector<CGUIMessage>& messages)
{
    out.WriteInt(static_cast<int32_t>(messages.size()));
    for (const CGUIMessage& m : messages) {
        out.WriteInt(m.number);
        out.WriteInt(m.valueA);
        out.WriteInt(m.valueB);
        out.WriteInt(m.code);
        out.WriteInt(static_cast<int32_t>(m.variables.size()));
        for (const CGUIMessageVariable& v : m.variables) {
            out.WriteChar(static_cast<int8_t>(v.type));
            switch (v.type) {
                case 1:
                    out.WriteInt(v.intValue);
                    break;
                case 2:
                    out.WriteFloat(v.floatValue);
                    break;
                case 3:
                    out.WriteBool(v.boolValue);
                    break;
                case 4:
                    out.WriteString(v.stringValue);
                    break;
                default:
                    break;
            }
        }
    }
    return true;
}

bool CGUIMessageList::Load(int32_t version, fileimage::CFileImageAnalyser& in,
                           std::vector<CGUIMessage>& messages)
{
    int32_t count = 0;
    if (!in.ReadInt(count)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        CGUIMessage m;
        int32_t variables = 0;
        // The reads run left to right in the order Save writes. Before version 41 there is no
        // valueB in the stream, and it keeps its default of -1.
        if (!in.ReadInt(m.number) || !in.ReadInt(m.valueA) || (version >= 41 && !in.ReadInt(m.valueB)) ||
            !in.ReadInt(m.code) || !in.ReadInt(variables)) {
            return false;
        }
        // Each variable takes at least its type byte: more than the bytes
        // left is damage, refused before anything is made.
        if (variables < 0 || static_cast<size_t>(variables) > in.GetRemaining()) {
            return false;
        }
        m.variables.reserve(static_cast<size_t>(variables));
        for (int32_t j = 0; j < variables; ++j) {
            CGUIMessageVariable v;
            if (version < 39) {
                if (!in.ReadInt(v.type)) {
                    return false;
                }
                // Older streams hold the type as a full int32; the mask brings it to the same 0 to
                // 255 range as the later single byte.
                v.type &= 0xFF;
            } else {
                uint8_t type = 0;
                if (!in.ReadChar(type)) {
                    return false;
                }
                v.type = type;
            }
            // Must take exactly the bytes Save wrote for the type. An unknown type has no value,
            // so nothing is read and the next variable still lines up.
            const bool ok = v.type == 1   ? in.ReadInt(v.intValue)
                            : v.type == 2 ? in.ReadFloat(v.floatValue)
                            : v.type == 3 ? in.ReadBool(v.boolValue)
                            : v.type == 4 ? in.ReadString(v.stringValue)
                                          : true;
            if (!ok) {
                return false;
            }
            m.variables.push_back(std::move(v));
        }
        messages.push_back(std::move(m));
    }
    return true;
}

}  // namespace partsengine
