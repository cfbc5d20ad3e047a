/*
 * Builds the surroundings the movie player needs outside a game: a temporary save folder, the
 * factories, an interface provider, an audio device and the sound engine, in that order. Several
 * of these are process-wide, so a second session alive at the same time would replace parts of the
 * first. The destructor takes them all down again.
 */
#include "qmovplay/movie_session.h"

#include <random>
#include <string>

#include "base/clock.h"
#include "base/debug_output.h"
#include "data/ex_reader_list.h"
#include "data/qpa_factory.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "sound/direct_sound.h"
#include "sound/sound_engine_component.h"
#include "sound/tamber_sound_engine.h"
#include "vmlib/savedata/save_data.h"

namespace qmovplay {

std::uint32_t CRealTimeClock::GetTime()
{
    return thread::GetMilliseconds();
}

// Holds one reference per entry until Clear, so an object added twice is also released twice.
void CCallbackList::Add(IInterface* object)
{
    object->AddRef();
    m_objects.push_back(object);
}

void CCallbackList::Clear()
{
    for (IInterface* object : m_objects) {
        object->Release();
    }
    m_objects.clear();
}

CMovieSession::CMovieSession(bool silentDevice)
{
    // A random name keeps runs at the same time from sharing a folder, which the destructor
    // deletes whole.
    std::random_device random;
    m_saveFolder = std::filesystem::temp_directory_path() / ("qmovplay_" + std::to_string(random()));
    std::error_code ignored;
    std::filesystem::create_directories(m_saveFolder, ignored);
    std::string save = m_saveFolder.string();
    for (char& c : save) {
        c = c == '/' ? '\\' : c;
    }
    savedata::g_SaveFolderPath = save + "\\";
    surfacefactory::CreateSurfaceFactory();
    graph::CreateGraph();
    qpafactory::CreateFactory();
    // Hands out pointers to members of this session, so the provider must be taken away before the
    // session is gone. Other ids get null.
    common::SetInterfaceProvider([this](const common::InterfaceId& id) -> void* {
        if (id == IID_ITimer) {
            return &m_clock;
        }
        if (id == IID_ISetCallback) {
            return &m_callbacks;
        }
        return nullptr;
    });
    m_device =
        silentDevice ? platform::audio::CAudioDevice::OpenSilent() : platform::audio::CAudioDevice::Open();
    tamber::CreateSoundEngine();
    tamber::SSoundEngineHost host;
    host.clock = &m_clock;
    host.readerList = exfile::CreateReaderList();
    host.factory = tamber::SoundBufferFactoryPtr(new tamber::CDirectSound(m_device, &m_clock));
    host.callbacks = &m_callbacks;
    // No game around the player: its sound archives would be named after
    // this, and there are none.
    host.haveProgramBaseName = true;
    host.programBaseName = "qmovplay";
    m_ready = tamber::GetSoundEngine() != nullptr && tamber::GetSoundEngine()->Init(std::move(host));
}

CMovieSession::~CMovieSession()
{
    m_callbacks.Clear();
    // The engine goes before the device it was given, and the provider before the members it
    // points to.
    tamber::ReleaseSoundEngine();
    m_device.reset();
    common::SetInterfaceProvider({});
    qpafactory::ReleaseFactory();
    graph::ReleaseGraph();
    surfacefactory::ReleaseSurfaceFactory();
    savedata::g_SaveFolderPath.clear();
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_saveFolder, ignored);
}

}  // namespace qmovplay
