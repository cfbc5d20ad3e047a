// title_media: writes the title sample's pictures and music, so the build packs
// them into the game's archives without any art kept in the tree.
//   title_media CG_FOLDER SOUND_FOLDER
// CG_FOLDER gets "title_bg.qnt" (the title screen) and "title_next.qnt" (the
// screen "Start" leads to), SOUND_FOLDER gets "bgm.wav" (a four-second phrase
// that loops without a seam). The pictures' colours are fixed here because the
// sample's test looks for them on the screen.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "graphics/surface_factory.h"
#include "images/encode_cg.h"
#include "title_media.h"

namespace {

// Each picture is a vertical blend between two colours with a lighter band
// across its lower third, drawn into a colour-only surface and written as QNT.
bool WritePicture(const std::string& path, const titlesample::SPictureColours& colours)
{
    common::CInterfacePtr<ISurface> surface(surfacefactory::GetSurfaceFactory()->CreatePixelSurface(
        titlesample::kWidth, titlesample::kHeight, 32));
    if (!surface) {
        return false;
    }
    for (int y = 0; y < titlesample::kHeight; ++y) {
        std::uint8_t* row = surface->GetPixelAddress(0, y);
        for (int x = 0; x < titlesample::kWidth; ++x) {
            const titlesample::SRGB pixel = titlesample::PictureColourAt(colours, x, y);
            row[x * 4 + 0] = pixel.red;
            row[x * 4 + 1] = pixel.green;
            row[x * 4 + 2] = pixel.blue;
            row[x * 4 + 3] = 255;
        }
    }
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    common::CInterfacePtr<IMemory> bytes(encoder ? encoder->Encode(surface.Get()) : nullptr);
    if (!bytes) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->GetData()), bytes->GetSize());
    return static_cast<bool>(out);
}

void PutLe16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    PutLe16(out, value & 0xFFFF);
    PutLe16(out, value >> 16);
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

// A mono 16-bit 22050 Hz WAVE of sixteen quarter-second notes (an arpeggio up
// and down over two chords), each note faded in and out so the loop point and
// the note changes do not click.
bool WriteMusic(const std::string& path)
{
    constexpr std::uint32_t kRate = 22050;
    constexpr std::uint32_t kNoteFrames = kRate / 4;
    constexpr double kNotes[] = {261.63, 329.63, 392.00, 523.25, 392.00, 329.63, 261.63, 329.63,
                                 220.00, 261.63, 329.63, 440.00, 329.63, 261.63, 220.00, 246.94};
    constexpr std::uint32_t kNoteCount = sizeof(kNotes) / sizeof(kNotes[0]);
    constexpr std::uint32_t kFrames = kNoteFrames * kNoteCount;
    constexpr double kPi = 3.14159265358979;
    std::vector<std::uint8_t> out;
    PutTag(out, "RIFF");
    PutLe32(out, 36 + kFrames * 2);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLe32(out, 16);
    PutLe16(out, 1);
    PutLe16(out, 1);
    PutLe32(out, kRate);
    PutLe32(out, kRate * 2);
    PutLe16(out, 2);
    PutLe16(out, 16);
    PutTag(out, "data");
    PutLe32(out, kFrames * 2);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const std::uint32_t inNote = i % kNoteFrames;
        const double frequency = kNotes[i / kNoteFrames];
        const double t = static_cast<double>(inNote) / kRate;
        const double edge = std::min(inNote, kNoteFrames - inNote) / (kRate * 0.01);
        const double envelope = std::min(1.0, edge) * std::exp(-3.0 * t);
        const double wave = std::sin(2.0 * kPi * frequency * t) + 0.3 * std::sin(4.0 * kPi * frequency * t);
        const long sample = std::lround(7000.0 * envelope * wave);
        PutLe16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(sample)));
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: title_media CG_FOLDER SOUND_FOLDER\n", stderr);
        return 2;
    }
    surfacefactory::CreateSurfaceFactory();
    const std::string cg = argv[1];
    const std::string sound = argv[2];
    const bool ok = WritePicture(cg + "/title_bg.qnt", titlesample::kTitlePicture) &&
                    WritePicture(cg + "/title_next.qnt", titlesample::kNextPicture) &&
                    WriteMusic(sound + "/bgm.wav");
    surfacefactory::ReleaseSurfaceFactory();
    if (!ok) {
        std::fputs("title_media: could not write the sample's media\n", stderr);
        return 1;
    }
    return 0;
}
