/*
 * Runs one table of labels through both conversions of the `&` access-key mark: to the toolkit's
 * underscore form and to plain text.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/message_box.h"
#include "support/text_bytes.h"

namespace {

using testsupport::U8;

TEST(MessageBoxLabelTest, AccessKeysBecomeTheToolkitsMarkOrGo)
{
    struct Case {
        const char8_t* label;
        const char8_t* gtk;
        const char8_t* plain;
    };
    // A bracketed key such as `(&Y)` leaves the plain text whole; a literal underscore is doubled
    // only for the toolkit.
    const Case cases[] = {
        {u8"はい(&Y)", u8"はい(_Y)", u8"はい"},
        {u8"いいえ(&N)", u8"いいえ(_N)", u8"いいえ"},
        {u8"&Retry", u8"_Retry", u8"Retry"},
        {u8"Save && Quit", u8"Save & Quit", u8"Save & Quit"},
        {u8"snake_case", u8"snake__case", u8"snake_case"},
        {u8"OK", u8"OK", u8"OK"},
        {u8"trailing &", u8"trailing ", u8"trailing "},
        {u8"", u8"", u8""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.label));
        EXPECT_EQ(platform::ToMnemonicLabel(U8(c.label)), U8(c.gtk));
        EXPECT_EQ(platform::WithoutMnemonic(U8(c.label)), U8(c.plain));
    }
}

}  // namespace
