/* A script library served by a shared object, for the binder and DLL-call tests. */
#include <stdint.h>

static char g_text[32];

/* Records every argument so that the test can read the order back. */
static int32_t g_received[26];

int32_t Sum26(int32_t a0, int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
              int32_t a8, int32_t a9, int32_t a10, int32_t a11, int32_t a12, int32_t a13, int32_t a14, int32_t a15,
              int32_t a16, int32_t a17, int32_t a18, int32_t a19, int32_t a20, int32_t a21, int32_t a22, int32_t a23,
              int32_t a24, int32_t a25)
{
    const int32_t all[26] = {a0,  a1,  a2,  a3,  a4,  a5,  a6,  a7,  a8,  a9,  a10, a11, a12,
                             a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25};
    int32_t weighted = 0;
    for (int i = 0; i < 26; ++i) {
        g_received[i] = all[i];
        weighted += all[i] * (i + 1);
    }
    return weighted;
}

int32_t Received(int32_t i)
{
    return i >= 0 && i < 26 ? g_received[i] : -1;
}

float Scale(float value, int32_t times)
{
    return value * (float)times;
}

const char* Greeting(int32_t n)
{
    g_text[0] = 'h';
    g_text[1] = 'i';
    g_text[2] = (char)('0' + n % 10);
    g_text[3] = 0;
    return g_text;
}

const char* Nothing(void)
{
    return 0;
}

/* Writes through a reference to an int slot. */
void Store(int32_t* slot, int32_t value)
{
    if (slot) {
        *slot = value;
    }
}
