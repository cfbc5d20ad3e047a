// Conversion between PNG and the engine's picture formats, in memory and between host files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "images/cg_surface.h"

namespace cgconv {

// Larger inputs are no picture the engine would load; the converter reads none.
inline constexpr std::uintmax_t kMaxPictureFileSize = 1u << 30;

enum class Format { PNG, QNT, QJF };

inline constexpr int kDefaultQuality = 90;

// Any picture the engine reads, decoded by the engine's own decoder service; null when it refuses.
// The caller owns the one reference.
ICGSurface* DecodePicture(const std::vector<uint8_t>& bytes);

// The format named by a file name's extension (case-insensitive); false for any other.
bool FormatFromName(const std::string& name, Format& format);

// Decodes the input and writes it in the format. QNT and PNG keep every byte that carries meaning;
// QJF colour is JPEG at the quality.
bool ConvertPicture(const std::vector<uint8_t>& input, Format format, int quality, std::vector<uint8_t>& out);

// Reads a host file, converts it and replaces the output file only once the whole result is written.
// On failure `error` says why.
bool ConvertFile(const std::string& input_path, const std::string& output_path, Format format, int quality,
                 std::string& error);

}  // namespace cgconv
