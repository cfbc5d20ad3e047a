/*
 * Checks the list that turns part events into messages, read one at a time from the front of a
 * queue. Mouse-enter and drop-enter events go to a separate pending list first, and MovePending
 * appends them to the queue. Further tests cover pulling one part's messages to the front, the
 * text dump, and the binary form that Save writes and Load reads for several save versions. The
 * binary tests write their bytes by hand, so the expected layout is spelled out here and does not
 * rest on Save.
 */
#include "parts/core/gui_message_list.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include "base/file_image.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_controller_stack.h"

namespace partsengine {
namespace {

using V = CGUIMessageVariable;

TEST(GUIMessageListTest, EnterMessagesWaitForTheEndOfTheFrame)
{
    CGUIControllerStack stack;
    auto part = stack.GetComponent(12);
    part->Model().valueA = 5;
    part->Model().valueB = 6;
    CGUIMessageList list;
    list.OnEvent(part.get(), kEventMouseEnter, {V::Int(1), V::Int(2)});
    list.OnEvent(part.get(), 6, {V::Int(1), V::Int(2), V::Int(0)});
    // An event without a part is stored with number 0 and value A -1, which the getters show once
    // the first message is popped.
    list.OnEvent(nullptr, 4, {V::Int(3), V::Int(4), V::Int(1)});
    list.OnEvent(part.get(), kEventDropEnter, {});
    EXPECT_EQ(list.Queue().size(), 2u);
    list.MovePending();
    ASSERT_EQ(list.Queue().size(), 4u);
    EXPECT_TRUE(list.Pending().empty());
    std::vector<int32_t> codes;
    for (const auto& m : list.Queue()) {
        codes.push_back(m.code);
    }
    // Codes 0 and 11 are the two enter events. Code 0 was raised first but comes after 6 and 4,
    // because it waited in the pending list; the two keep their own order.
    EXPECT_EQ(codes, (std::vector<int32_t>{6, 4, 0, 11}));
    EXPECT_EQ(list.GetFrontNumber(), 12);
    EXPECT_EQ(list.GetFrontValueA(), 5);
    EXPECT_EQ(list.GetFrontValueB(), 6);
    list.PopFront();
    EXPECT_EQ(list.GetFrontNumber(), 0);
    EXPECT_EQ(list.GetFrontValueA(), -1);
    EXPECT_EQ(list.GetFrontInt(0), 3);
    // The message carries three variables, at indexes 0 to 2. An index past the end or below zero
    // reads 0 instead of failing.
    EXPECT_EQ(list.GetFrontInt(3), 0);
    EXPECT_EQ(list.GetFrontInt(-1), 0);
    EXPECT_EQ(list.GetFrontFloat(0), 0.0f);  // the field of the asked type
    list.Clear();
    // With an empty queue the getters still answer, with code -1 and an empty string.
    EXPECT_EQ(list.GetFrontCode(), -1);
    EXPECT_EQ(list.GetFrontString(0), "");
}

TEST(GUIMessageListTest, BringToFrontTakesQueueThenPending)
{
    CGUIMessageList list;
    auto add = [&](std::vector<CGUIMessage>& to, int32_t number, int32_t code) {
        CGUIMessage m;
        m.number = number;
        m.code = code;
        to.push_back(m);
    };
    add(list.Pending(), 7, 0);
    list.BringToFront(7);
    EXPECT_TRUE(list.Queue().empty());  // an empty queue moves nothing
    add(list.Queue(), 1, 4);
    add(list.Queue(), 7, 1);
    add(list.Queue(), 2, 4);
    add(list.Queue(), 7, 2);
    add(list.Pending(), 3, 0);
    list.BringToFront(7);
    std::vector<std::pair<int32_t, int32_t>> order;
    for (const auto& m : list.Queue()) {
        order.emplace_back(m.number, m.code);
    }
    // The queued messages of part 7 come first in their old order (codes 1, 2), then its pending
    // one (code 0), then the others in their old order. The pending message of part 3 stays where
    // it was.
    EXPECT_EQ(order, (std::vector<std::pair<int32_t, int32_t>>{{7, 1}, {7, 2}, {7, 0}, {1, 4}, {2, 4}}));
    ASSERT_EQ(list.Pending().size(), 1u);
    EXPECT_EQ(list.Pending()[0].number, 3);
}

TEST(GUIMessageListTest, DumpLines)
{
    CGUIMessageList list;
    CGUIMessage click;
    click.number = 12;
    click.valueA = 5;
    click.code = 4;
    click.variables = {V::Int(3), V::Int(4), V::Int(1)};
    list.Queue().push_back(click);
    CGUIMessage focus;
    focus.number = 1;
    focus.code = 19;
    list.Queue().push_back(focus);
    CGUIMessage odd;
    // Code 31 has no event name, so the dump prints a general label for it but still lists its
    // variables, the bool as 1.
    odd.code = 31;
    odd.variables = {V::Float(0.5f), V::Bool(true), V::String("x")};
    list.Pending().push_back(odd);
    // True adds value A in brackets. Number and value are each padded to ten characters, and
    // pending messages follow the queued ones.
    EXPECT_EQ(list.Dump(true),
              "        12(         5) : MouseClick(3, 4, 1)\r\n"
              "         1(        -1) : Focus()\r\n"
              "         0(        -1) : 不明なイベント(0.500000, 1, x)\r\n"_sj);
    // The first line takes 10 + 3 + 19 characters and its line end 2, which makes 34; the other
    // two are the start of the next line's padding.
    EXPECT_EQ(list.Dump(false).substr(0, 36), "        12 : MouseClick(3, 4, 1)\r\n  ");
}

TEST(GUIMessageListTest, BinaryFormRoundTripsAcrossVersions)
{
    std::vector<CGUIMessage> messages(2);
    messages[0] = {12, 5, 6, 4, {V::Int(3), V::Float(1.5f), V::Bool(true), V::String("文字"_sj)}};
    messages[1] = {0, -1, -1, 19, {}};
    struct Case {
        int32_t version;
        int32_t valueB;
    };
    for (const Case& c : {Case{45, 6}, Case{40, -1}, Case{38, -1}}) {
        SCOPED_TRACE(c.version);
        // Older layouts: no value B before 41, four-byte variable types before 39.
        fileimage::CFileImageMaker out;
        out.WriteInt(2);
        for (const CGUIMessage& m : messages) {
            out.WriteInt(m.number);
            out.WriteInt(m.valueA);
            if (c.version >= 41) {
                out.WriteInt(m.valueB);
            }
            out.WriteInt(m.code);
            out.WriteInt(static_cast<int32_t>(m.variables.size()));
            for (const V& v : m.variables) {
                c.version >= 39 ? out.WriteChar(static_cast<int8_t>(v.type)) : out.WriteInt(v.type);
                v.type == 1   ? out.WriteInt(v.intValue)
                : v.type == 2 ? out.WriteFloat(v.floatValue)
                : v.type == 3 ? out.WriteBool(v.boolValue)
                              : out.WriteString(v.stringValue);
            }
        }
        // Save writes the current layout alone, so its bytes can be compared just for version 45.
        if (c.version == 45) {
            fileimage::CFileImageMaker own;
            ASSERT_TRUE(CGUIMessageList::Save(own, messages));
            EXPECT_EQ(own.bytes, out.bytes);
        }
        std::vector<CGUIMessage> loaded;
        fileimage::CFileImageAnalyser in(out.bytes);
        ASSERT_TRUE(CGUIMessageList::Load(c.version, in, loaded));
        ASSERT_EQ(loaded.size(), 2u);
        EXPECT_EQ(loaded[0].valueB, c.valueB);
        EXPECT_EQ(loaded[0].variables, messages[0].variables);
        // The second message compares equal in each version because its value B is -1, the value a
        // layout without that field loads.
        EXPECT_EQ(loaded[1], messages[1]);

        // Cuts start at 4 bytes, so the count of 2 is whole and what follows is short. Load must
        // fail at each length, keeping at most the first message, since the second is not complete
        // in any cut.
        for (size_t length = 4; length < out.bytes.size(); ++length) {
            std::vector<CGUIMessage> partial;
            fileimage::CFileImageAnalyser cut(out.bytes.data(), length);
            EXPECT_FALSE(CGUIMessageList::Load(c.version, cut, partial)) << length;
            EXPECT_LE(partial.size(), 1u);
        }
    }
}

TEST(GUIMessageListTest, ImpossibleCountsFailWithoutMakingThem)
{
    // The data ends right after the variable count, so even 1000 claims more than is left. The
    // count must be refused before room is made for it.
    for (int32_t variables : {INT32_MAX, -1, 1000}) {
        fileimage::CFileImageMaker out;
        out.WriteInt(1);
        for (int32_t v : {1, 2, 3, 4, variables}) {
            out.WriteInt(v);
        }
        std::vector<CGUIMessage> loaded;
        fileimage::CFileImageAnalyser in(out.bytes);
        EXPECT_FALSE(CGUIMessageList::Load(45, in, loaded)) << variables;
        EXPECT_TRUE(loaded.empty());
    }
    fileimage::CFileImageMaker none;
    // A negative message count loads as an empty list and succeeds, whereas a negative variable
    // count inside a message fails.
    none.WriteInt(-3);
    std::vector<CGUIMessage> loaded;
    fileimage::CFileImageAnalyser in(none.bytes);
    EXPECT_TRUE(CGUIMessageList::Load(45, in, loaded));
    EXPECT_TRUE(loaded.empty());
}

}  // namespace
}  // namespace partsengine
