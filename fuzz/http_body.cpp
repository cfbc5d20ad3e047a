// The "HTTPDownloader" readers over arbitrary bytes: a received body taken
// piece by piece in an order the input chooses, and the same bytes as an
// address to split and build, and as letter pairs to decode.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/http_client.h"
#include "vmlib/httpdownloader/http_downloader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    httpdownloader::CReceivedBody body;
    body.Append(bytes.data(), bytes.size());
    // Each input byte, in turn, picks the next kind of piece.
    for (std::size_t i = 0; i < size && body.Size() > 0; ++i) {
        std::int32_t value = 0;
        float number = 0.0f;
        std::string text;
        switch (data[i] % 5) {
            case 0:
                body.TakeByte(value);
                break;
            case 1:
                body.TakeInt(value);
                break;
            case 2:
                body.TakeFloat(number);
                break;
            case 3:
                body.TakeString(text);
                break;
            default:
                if (i + 1 == size) {
                    body.TakeAll(text);
                }
                break;
        }
    }
    std::string rest;
    body.TakeAll(rest);

    const httpdownloader::SSplitURL split = httpdownloader::SplitURL(bytes);
    std::string url;
    platform::BuildHttpUrl(split.secure, split.host, split.port, split.path, url);
    std::string decoded;
    if (httpdownloader::DecodeLetterPairs(bytes, decoded) &&
        httpdownloader::DecodeLetterPairs(httpdownloader::EncodeLetterPairs(decoded), rest) &&
        rest != decoded) {
        __builtin_trap();
    }
    return 0;
}
