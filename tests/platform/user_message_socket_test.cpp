/*
 * Tests passing user messages between senders and a named socket that is polled without blocking.
 * A message is encoded to a fixed number of bytes, sent as one datagram to the receiver's name,
 * and decoded on receipt. The fixture opens the receiver "window" under a random namespace, and
 * the last test checks the byte layout without a socket.
 */
#include "platform/user_message_socket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace platform;

class UserMessageSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The namespace is set before the socket opens, so that the fixed name "window" does not
        // meet that of another test run.
        setenv("VEYRA_OBJECT_NAMESPACE", ("user-message-" + std::to_string(std::random_device{}())).c_str(),
               1);
        ASSERT_TRUE(socket.Open("window"));
    }
    void TearDown() override
    {
        socket.Close();
        unsetenv("VEYRA_OBJECT_NAMESPACE");
    }

    UserMessageSocket socket;
};

TEST_F(UserMessageSocketTest, MessagesArriveWithTheirParametersInOrder)
{
    // All bits set and a negative number show that neither parameter is narrowed or loses its sign
    // on the way.
    ASSERT_TRUE(SendUserMessage("window", 0x8A01, 0xFFFFFFFFFFFFFFFFull, -2));
    ASSERT_TRUE(SendUserMessage("window", 0x8A02, 7, 8));
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    ASSERT_TRUE(socket.Receive(message, wParam, lParam));
    EXPECT_EQ(message, 0x8A01u);
    EXPECT_EQ(wParam, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(lParam, -2);
    ASSERT_TRUE(socket.Receive(message, wParam, lParam));
    EXPECT_EQ(message, 0x8A02u);
    EXPECT_FALSE(socket.Receive(message, wParam, lParam)) << "nothing waits: no blocking";
}

TEST_F(UserMessageSocketTest, DatagramsOfAnotherSizeAreDropped)
{
    const UserMessageBytes bytes = EncodeUserMessage(0x8A00, 1, 2);
    std::uint8_t longer[kUserMessageSize + 1] = {};
    std::copy(bytes.begin(), bytes.end(), longer);
    // One byte short, one byte long and empty: each send succeeds, as the size is judged by the
    // receiver.
    ASSERT_TRUE(SendUserMessageBytes("window", bytes.data(), kUserMessageSize - 1));
    ASSERT_TRUE(SendUserMessageBytes("window", longer, sizeof longer));
    ASSERT_TRUE(SendUserMessageBytes("window", bytes.data(), 0));
    ASSERT_TRUE(SendUserMessage("window", 0x8A03, 3, 4));
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    // One call must pass over the three bad datagrams and return the good one behind them, not
    // report that nothing waits.
    ASSERT_TRUE(socket.Receive(message, wParam, lParam));
    EXPECT_EQ(message, 0x8A03u);
    EXPECT_FALSE(socket.Receive(message, wParam, lParam));
}

TEST_F(UserMessageSocketTest, ASocketLeftBehindIsReplacedAndClosingRemovesIt)
{
    const std::string path = socket.Path();
    EXPECT_TRUE(std::filesystem::exists(path));
    UserMessageSocket again;
    // The fixture's socket is still open under this name, yet the new one takes over the path and
    // gets the messages.
    ASSERT_TRUE(again.Open("window"));
    ASSERT_TRUE(SendUserMessage("window", 0x8A00, 0, 0));
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    EXPECT_TRUE(again.Receive(message, wParam, lParam));
    again.Close();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(SendUserMessage("window", 0x8A00, 0, 0)) << "no receiver, no delivery";
}

TEST(UserMessageCodingTest, EncodingIsLittleEndianAndDecodingChecksTheSize)
{
    // The message fills bytes 0 to 3, wParam 4 to 11 and lParam 12 to 19, lowest byte first:
    // 0x8A01 starts with 0x01, and wParam's lowest byte 0x08 is at 4.
    const UserMessageBytes bytes = EncodeUserMessage(0x8A01, 0x0102030405060708ull, -1);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x8A);
    EXPECT_EQ(bytes[4], 0x08);
    EXPECT_EQ(bytes[11], 0x01);
    EXPECT_EQ(bytes[19], 0xFF);
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    EXPECT_FALSE(DecodeUserMessage(bytes.data(), 19, message, wParam, lParam));
    EXPECT_FALSE(DecodeUserMessage(nullptr, kUserMessageSize, message, wParam, lParam));
    // A refused decode leaves the caller's value as it was.
    EXPECT_EQ(message, 0u);
    ASSERT_TRUE(DecodeUserMessage(bytes.data(), bytes.size(), message, wParam, lParam));
    EXPECT_EQ(wParam, 0x0102030405060708ull);
    EXPECT_EQ(lParam, -1);
    EXPECT_TRUE(UserMessageSocketName(42).find("42") != std::string::npos);
}

}  // namespace
