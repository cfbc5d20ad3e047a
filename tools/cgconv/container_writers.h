// Writers of the container CGs "pcf ", "dcf " and "ccr ": for the converter, the picture fixtures and
// the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/surface.h"

namespace cgconv {

using Bytes = std::vector<uint8_t>;

// A chunk: four tag bytes, the data's size, the data.
void AppendChunk(Bytes& out, const char* tag, const Bytes& data);
// The head chunk data of a "dcf " or "pcf " file: version 1, width, height, bits, the name stored rotated.
Bytes PictureHeadData(int width, int height, int bits, const std::string& name);
// "dfdl" data: the unpacked length, then the zlib stream of the flag count and the flags.
Bytes FlagData(const std::vector<uint8_t>& flags);
// "cuti" data.
Bytes CutData(int x, int y, int width, int height, int bits, int scaleX, int scaleY,
              const std::string& source);

// Whole files from their fields; `picture` is a complete picture file of any kind the engine decodes.
Bytes MakeDCF(int width, int height, int bits, const std::string& base, const std::vector<uint8_t>& flags,
              const Bytes& picture);
Bytes MakePCF(int width, int height, int bits, const std::string& name, int left, int top, int right,
              int bottom, const Bytes& picture);
Bytes MakeCCR(int x, int y, int width, int height, int bits, int scaleX, int scaleY,
              const std::string& source);

// The picture without its fully transparent margins, stored as QNT; a picture without alpha, or one
// that is transparent all over, keeps its whole area. False when the picture cannot be encoded.
bool BuildPCF(ISurface& picture, const std::string& name, Bytes& out);
// The picture against its base: every whole 16 x 16 block equal to the base's is flagged. The stored
// picture is the whole one as QNT (flagged blocks compress well as they are). False when the sizes or
// channels differ, or the picture is smaller than one block.
bool BuildDCF(ISurface& picture, ISurface& base, const std::string& baseName, Bytes& out);

// One small input per container fuzz target, in the subfolders "cg_dcf", "cg_pcf" and "cg_ccr" of the
// folder; false with the reason when a file cannot be written.
bool WriteContainerSeeds(const std::string& folder, std::string& error);

// Replaces the host file only once every byte is written.
bool WriteHostFile(const std::string& path, const Bytes& bytes, std::string& error);

}  // namespace cgconv
