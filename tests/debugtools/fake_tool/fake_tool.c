/* A debug tool that only links and ends, for the tests of a game's end: the
   engine starts it, through a script in the game's DP folder, with its socket.

     fake_tool SOCKET WHAT HELLO CLOSE DELAY_MS MARKER

   WHAT "link" says HELLO and acknowledges every message until the engine's
   CLOSE or the link's end; "wait" connects and waits for the link's end. Then
   it waits DELAY_MS and ends. Once connected it writes the socket's path into
   MARKER (whole, under another name first). It starts in a moment: a fake
   tool of the tests' own program would load every library the tests use.

   A frame on the link: u32 size of the rest, u32 message, u32 wParam, i32
   lParam, u32 mapping name length, the name, i32 n, n bytes; little-endian.
   An acknowledgement is message 0 with the acknowledged message in wParam. */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

enum { kFrameBody = 20, kMaxFrame = 16 * 1024 * 1024 };

static int ReadAll(int fd, unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t got = read(fd, data, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return 0;
        }
        data += got;
        size -= (size_t)got;
    }
    return 1;
}

static void Put32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = (unsigned char)(value >> (8 * i));
    }
}

static uint32_t Get32(const unsigned char* at)
{
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

/* A frame with no mapping name and no block. */
static int SendFrame(int fd, uint32_t message, uint32_t wParam)
{
    unsigned char frame[4 + kFrameBody] = {0};
    Put32(frame, kFrameBody);
    Put32(frame + 4, message);
    Put32(frame + 8, wParam);
    return send(fd, frame, sizeof frame, MSG_NOSIGNAL) == (ssize_t)sizeof frame;
}

/* The message of the next frame, its body read past; 0 with *ended set at the link's end. */
static uint32_t ReceiveFrame(int fd, unsigned char* body, int* ended)
{
    unsigned char size[4];
    if (!ReadAll(fd, size, sizeof size) || Get32(size) < 4 || Get32(size) > kMaxFrame ||
        !ReadAll(fd, body, Get32(size))) {
        *ended = 1;
        return 0;
    }
    return Get32(body);
}

static void WriteMarker(const char* marker, const char* text)
{
    char partial[4096];
    snprintf(partial, sizeof partial, "%s.partial", marker);
    FILE* file = fopen(partial, "wb");
    if (file == NULL) {
        return;
    }
    fputs(text, file);
    fclose(file);
    rename(partial, marker);
}

int main(int argc, char** argv)
{
    if (argc != 7) {
        fprintf(stderr, "usage: fake_tool SOCKET link|wait HELLO CLOSE DELAY_MS MARKER\n");
        return 2;
    }
    const char* socketPath = argv[1];
    const int linked = strcmp(argv[2], "link") == 0;
    const uint32_t hello = (uint32_t)strtoul(argv[3], NULL, 0);
    const uint32_t closeMessage = (uint32_t)strtoul(argv[4], NULL, 0);
    const long delayMs = strtol(argv[5], NULL, 0);

    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (strlen(socketPath) >= sizeof address.sun_path) {
        return 2;
    }
    strcpy(address.sun_path, socketPath);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, (const struct sockaddr*)&address, sizeof address) != 0) {
        /* The game ended before this tool came up. */
        return 0;
    }
    if (linked && !SendFrame(fd, hello, 0)) {
        return 0;
    }
    WriteMarker(argv[6], socketPath);
    unsigned char* body = malloc(kMaxFrame);
    int ended = 0;
    while (body != NULL && !ended) {
        const uint32_t message = ReceiveFrame(fd, body, &ended);
        if (ended || !linked || message == 0) {
            continue;
        }
        SendFrame(fd, 0, message);
        ended = message == closeMessage;
    }
    free(body);
    const struct timespec delay = {delayMs / 1000, (delayMs % 1000) * 1000000L};
    nanosleep(&delay, NULL);
    return 0;
}
