/*
 * Builds a temporary game folder and points the process-wide base folder, save folder, archive
 * factory and sound engine at it, so one CSoundGame can live at a time. A test first writes its
 * archives and sets its definitions, then calls StartEngine, which hands the clock, definitions,
 * output and callback list to a new engine. The destructor takes these down again and deletes the
 * folder.
 */
#include "sound_engine_fixture.h"
#include "support/unique_name.h"

#include <fstream>

#include "base/clock.h"
#include "base/file.h"
#include "data/ex_reader_factory.h"
#include "data/ex_reader_list.h"
#include "data/qpa_factory.h"
#include "exwrite/ex_write_command.h"
#include "qpapack/archive_writer.h"
#include "sound/direct_sound.h"
#include "sound/sound_engine_component.h"
#include "vmlib/savedata/save_data.h"

namespace soundtest {

std::uint32_t CManualTimer::GetTime()
{
    return realTime.load() ? thread::GetMilliseconds() : now.load();
}

CSoundGame::CSoundGame()
{
    m_root = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_sound");
    std::filesystem::create_directories(m_root / "save");
    filesystem::SetBaseFolder(EnginePath(""));
    // EnginePath strips trailing backslashes, so the separator that file names are appended to is
    // put back here.
    savedata::g_SaveFolderPath = EnginePath("save") + "\\";
    qpafactory::CreateFactory();
    SetDefinitions("");
}

CSoundGame::~CSoundGame()
{
    // Releasing the callbacks lets the engine finalise and write its volume file, so this comes
    // while the save path is still set and the folder still exists.
    callbacks.Clear();
    tamber::ReleaseSoundEngine();
    qpafactory::ReleaseFactory();
    savedata::g_SaveFolderPath.clear();
    std::filesystem::remove_all(m_root);
}

std::string CSoundGame::Host(const std::string& relative) const
{
    const auto path = m_root / relative;
    std::filesystem::create_directories(path.parent_path());
    return path.string();
}

std::string CSoundGame::EnginePath(const std::string& relative) const
{
    // Joining an empty string leaves a separator at the end, which the loop below removes;
    // "defs/in.txt" comes out with backslashes throughout.
    std::string path = (m_root / relative).string();
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    while (!path.empty() && path.back() == '\\') {
        path.pop_back();
    }
    return path;
}

void CSoundGame::WriteFile(const std::string& relative, const std::vector<std::uint8_t>& bytes) const
{
    std::ofstream(Host(relative), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void CSoundGame::WriteArchive(
    const std::string& suffix,
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries) const
{
    qpapack::CArchiveWriter writer;
    for (const auto& [name, bytes] : entries) {
        writer.Add(name, bytes);
    }
    std::vector<std::uint8_t> image;
    writer.Build(image);
    WriteFile("code" + suffix, image);
}

std::vector<std::uint8_t> CSoundGame::BinaryDefinitions(const std::string& text) const
{
    WriteFile("defs/in.txt", std::vector<std::uint8_t>(text.begin(), text.end()));
    std::string log;
    exwrite::WriteDefinitions({EnginePath("defs/in.txt")}, EnginePath("defs/out.ex"), log);
    std::vector<std::uint8_t> bytes;
    filesystem::ReadFileToVector(EnginePath("defs/out.ex"), bytes);
    return bytes;
}

void CSoundGame::SetDefinitions(const std::string& text)
{
    // A new list replaces the old one, and empty text leaves it without readers. StartEngine
    // passes on the list held at that moment, so definitions are set before it.
    definitions = exfile::CreateReaderList();
    if (!text.empty()) {
        auto reader =
            exfile::CreateReaderFromText(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        definitions->AddReaderLast(reader.Get());
    }
}

bool CSoundGame::StartEngine(std::shared_ptr<platform::audio::CAudioDevice> output, bool developmentMode)
{
    device = std::move(output);
    tamber::CreateSoundEngine();
    tamber::SSoundEngineHost host;
    host.clock = &clock;
    host.readerList = definitions;
    host.factory = tamber::SoundBufferFactoryPtr(new tamber::CDirectSound(device, &clock));
    host.callbacks = &callbacks;
    // The base name is the "code" that WriteArchive puts before each suffix.
    host.haveProgramBaseName = true;
    host.programBaseName = "code";
    host.developmentMode = developmentMode;
    return Engine()->Init(std::move(host));
}

}  // namespace soundtest
