#include "movie/qmov_player.h"

#include <algorithm>

#include "base/clock.h"
#include "base/debug_output.h"
#include "base/main_system_services.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "movie/pack_picture.h"

namespace qmov {

namespace {

constexpr auto& kSurfaceTooSmall = "サーフェスのサイズが足りません"_sj;

// Play waits for pictures this far past its start time, or this long at most.
constexpr int32_t kPrerollMs = 120;
constexpr uint64_t kPrerollLimitMs = 250;

// Index times are unsigned; a clock before the start looks up time 0.
uint32_t IndexTime(int32_t ms)
{
    return static_cast<uint32_t>(std::max<int32_t>(ms, 0));
}

// The first entry whose time is not below t, else the last one; end() only
// for an empty index.
std::map<uint32_t, uint32_t>::const_iterator EntryAtOrAfter(const std::map<uint32_t, uint32_t>& index,
                                                            int32_t t)
{
    auto entry = index.lower_bound(IndexTime(t));
    if (entry == index.end() && !index.empty()) {
        --entry;
    }
    return entry;
}

}  // namespace

CQmovPlayer::CQmovPlayer(IMovieSound* sound) : sound_(sound != nullptr ? sound : &EngineMovieSound())
{
    wake_.Create();
}

CQmovPlayer::~CQmovPlayer()
{
    Close();
    wake_.Close();
}

bool CQmovPlayer::Open(const std::string& path, int channel, int group)
{
    Close();
    largestBuffered_ = 0;
    // The buffers must hold this movie's pictures before anything is decoded.
    bool opened = decoder_.Open(path) && decoder_.header.width != 0 && decoder_.header.height != 0 &&
                  pictures_[0].Allocate(decoder_.header.width, decoder_.header.height);
    if (opened && HasSound()) {
        opened =
            sound_->LoadFromMemory(channel, decoder_.soundBytes.data(), decoder_.soundBytes.size(), group) &&
            sound_->SetPlayCount(channel, 1);
        if (opened) {
            channel_ = channel;
        }
    } else if (opened) {
        timer_ = static_cast<ITimer*>(common::QueryProvidedInterface(IID_ITimer));
        opened = timer_ != nullptr;
    }
    if (!opened) {
        // Nothing of a movie that failed to open may play or decide the clock.
        decoder_.file.Close();
        decoder_.soundBytes.clear();
        return false;
    }
    fileOpen_ = true;
    return true;
}

int32_t CQmovPlayer::GetTime()
{
    if (stopped_) {
        return stopTime_;
    }
    if (HasSound()) {
        if (sound_->HasChannels() && sound_->IsPlaying(channel_)) {
            return sound_->GetPosition(channel_);
        }
        return static_cast<int32_t>(GetDuration());
    }
    if (timer_ == nullptr) {
        return 0;
    }
    return static_cast<int32_t>(timer_->GetTime() - clockStart_);
}

bool CQmovPlayer::IsEnd()
{
    if (!fileOpen_) {
        return true;
    }
    if (HasSound()) {
        return !sound_->HasChannels() || !sound_->IsPlaying(channel_);
    }
    const int32_t now = GetTime();
    return now >= 0 && static_cast<uint32_t>(now) >= GetDuration();
}

bool CQmovPlayer::Play(int32_t startMs)
{
    // A thread of an earlier Play would otherwise run on to the end of the
    // file before the new one could start.
    StopDecodeThread();
    if (!fileOpen_ || (!HasSound() && timer_ == nullptr)) {
        return false;
    }
    stopped_ = false;
    // A sound that played to its end stays there, and a play from there is
    // silence that ends at once, taking the clock to the movie's end: stopped
    // first, it goes back to its start, and the position set below holds.
    if (HasSound() && sound_->HasChannels()) {
        sound_->Stop(channel_);
    }
    // The first pictures are decoded before the clock starts: a sound device
    // may move its position by a whole mixing period at once, and the
    // pictures due then must already be there.
    const bool started = Preroll(startMs);
    if (HasSound() && !sound_->Play(channel_)) {
        StopDecodeThread();
        return false;
    }
    SetClock(startMs);
    Refill();
    return started;
}

bool CQmovPlayer::Preroll(int32_t startMs)
{
    ClearPictures();
    {
        thread::CCriticalLock lock(lock_);
        RequestRestart(decoder_.header.FindEntryAtOrBefore(IndexTime(startMs)));
    }
    wake_.Set();
    if (!StartDecodeThread()) {
        return false;
    }
    const uint64_t until = thread::GetMilliseconds64() + kPrerollLimitMs;
    while (thread::GetMilliseconds64() < until) {
        {
            thread::CCriticalLock lock(lock_);
            if (!decoding_ || (!map_.empty() && map_.rbegin()->first >= startMs + kPrerollMs)) {
                break;
            }
        }
        wake_.Set();
        thread::Sleep(1);
    }
    return true;
}

bool CQmovPlayer::Seek(int32_t ms)
{
    if (!MoveTo(ms)) {
        return false;
    }
    // A thread that ended at the end of the file must decode again from the
    // new position.
    bool restart = false;
    {
        thread::CCriticalLock lock(lock_);
        restart = !stopped_ && fileOpen_ && !decoding_;
    }
    if (restart) {
        StartDecodeThread();
    }
    return true;
}

bool CQmovPlayer::SetClock(int32_t ms)
{
    if (HasSound()) {
        return sound_->SetPosition(channel_, ms);
    }
    if (timer_ == nullptr) {
        return false;
    }
    clockStart_ = timer_->GetTime() - static_cast<uint32_t>(ms);
    return true;
}

bool CQmovPlayer::MoveTo(int32_t ms)
{
    if (!SetClock(ms)) {
        return false;
    }
    // Buffered pictures belong to the old position: after a seek backwards
    // they would fill every slot and show nothing until the clock met them.
    // The restart is asked before the old pictures are disowned, in one step:
    // a decode that sees the new generation also sees where to decode from,
    // so no picture of the old position is listed after the seek.
    const int32_t now = GetTime();
    {
        thread::CCriticalLock lock(lock_);
        RequestRestart(decoder_.header.FindEntryAtOrBefore(IndexTime(now)));
        map_.clear();
        ++generation_;
    }
    Refill();
    return true;
}

void CQmovPlayer::Refill()
{
    const int32_t now = GetTime();
    thread::CCriticalLock lock(lock_);
    const auto& index = decoder_.header.index;
    if (!map_.empty() && now >= map_.begin()->first) {
        TrimPictures(map_, now);
        const int32_t last = map_.rbegin()->first;
        // Behind once the clock has passed a restart point the decoder has not
        // reached: every picture before it is late, so decoding jumps to the
        // restart point at or after now. Short of that the decoder is only busy
        // with the next picture, and jumping would drop pictures it can still
        // deliver in time.
        const auto next = index.upper_bound(IndexTime(last));
        if (now > last && next != index.end() && static_cast<int64_t>(next->first) <= now) {
            const auto entry = EntryAtOrAfter(index, now);
            if (entry->second != lastRestart_) {
                RequestRestart(entry->second);
            }
        }
    } else if (!map_.empty()) {
        // The clock went back before every listed picture: they leave, so the
        // thread has room for the restart, unless they come first anyway.
        const auto entry = EntryAtOrAfter(index, now);
        if (entry != index.end() && static_cast<int64_t>(entry->first) < map_.begin()->first &&
            entry->second != lastRestart_) {
            RequestRestart(entry->second);
            map_.clear();
            ++generation_;
        }
    } else {
        // Nothing listed since Play, Seek or Stop emptied the map: decoding
        // starts at the restart point at or before now, so the picture due now
        // comes first. While a restart runs the map stays empty; asking again
        // would only throw its work away, unless the clock has since passed a
        // later restart point (index entries lie in file order).
        const uint32_t offset = decoder_.header.FindEntryAtOrBefore(IndexTime(now));
        if (lastRestart_ == 0 || offset > lastRestart_) {
            RequestRestart(offset);
        }
    }
    wake_.Set();
}

size_t CQmovPlayer::GetBufferedCount() const
{
    thread::CCriticalLock lock(lock_);
    return map_.size();
}

void CQmovPlayer::RequestRestart(uint32_t offset)
{
    decoder_.pendingSeekOffset = offset;
    lastRestart_ = offset;
}

void CQmovPlayer::TrimPictures(PictureMap& map, int32_t now)
{
    auto keep = map.upper_bound(now);
    if (keep == map.begin()) {
        return;
    }
    if (keep != map.end() && keep->second->ready.load() == 0) {
        --keep;
        if (keep == map.begin()) {
            return;
        }
    }
    --keep;
    map.erase(map.begin(), keep);
}

bool CQmovPlayer::Draw(ISurface* target)
{
    shownTime_ = -1;
    if (stopped_) {
        if (!still_) {
            Stop(stopTime_);
        }
        return CopyStill(target);
    }
    Refill();
    const CPicture* picture = nullptr;
    int32_t time = -1;
    {
        thread::CCriticalLock lock(lock_);
        if (!map_.empty() && GetTime() >= map_.begin()->first) {
            time = map_.begin()->first;
            picture = map_.begin()->second;
        }
    }
    // Only this thread removes map entries, so the picture stays put while
    // it is packed outside the lock.
    if (picture != nullptr) {
        const bool put = PutPicture(target, *picture);
        if (put) {
            shownTime_ = time;
        }
        return put;
    }
    return CopyStill(target);
}

bool CQmovPlayer::PutPicture(ISurface* target, const CPicture& picture)
{
    if (target == nullptr) {
        return false;
    }
    if (target->GetWidth() < 0 || target->GetHeight() < 0 ||
        static_cast<uint32_t>(target->GetWidth()) < GetWidth() ||
        static_cast<uint32_t>(target->GetHeight()) < GetHeight()) {
        return usernotice::Error(kSurfaceTooSmall);
    }
    // The rounded-up picture is clipped to the target with the target's own
    // pitch, so a surface of exactly the movie's size is never overrun.
    return PackPicture(picture, target);
}

bool CQmovPlayer::CopyStill(ISurface* target)
{
    const common::CInterfacePtr<ISurface> still = still_;
    if (target == nullptr || !still) {
        return false;
    }
    const int width = still->GetWidth();
    const int height = still->GetHeight();
    if (target->GetWidth() < width || target->GetHeight() < height) {
        return usernotice::Error(kSurfaceTooSmall);
    }
    const common::CInterfacePtr<IGraph> graph = graph::GetGraph();
    if (!graph) {
        return false;
    }
    graph->Copy(target, 0, 0, still.Get(), 0, 0, width, height);
    return true;
}

void CQmovPlayer::Stop(int32_t ms)
{
    stopped_ = true;
    stopTime_ = ms;
    StopDecodeThread();
    if (HasSound() && sound_->HasChannels()) {
        sound_->Stop(channel_);
    }
    ClearPictures();
    decoder_.pendingSeekOffset = decoder_.header.FindEntryAtOrBefore(IndexTime(ms));
    still_.Reset();

    // The last picture is spared when a free buffer is chosen, so a decode
    // that fails half way never spoils the still.
    CPicture* last = nullptr;
    while (fileOpen_) {
        CPicture* picture = FindFreePicture(last);
        int32_t time = 0;
        if (picture == nullptr || !decoder_.DecodeNextFrame(*picture, time)) {
            break;
        }
        last = picture;
        if (time >= ms) {
            break;
        }
    }
    if (last == nullptr) {
        return;
    }
    const common::CInterfacePtr<ISurfaceFactory> factory = surfacefactory::GetSurfaceFactory();
    if (!factory) {
        return;
    }
    ISurface* surface =
        factory->CreateSurface(static_cast<int>(GetWidth()), static_cast<int>(GetHeight()), 32);
    if (surface == nullptr) {
        return;
    }
    still_.Reset(surface);
    PutPicture(surface, *last);
}

void CQmovPlayer::Close()
{
    if (HasSound() && sound_->HasChannels()) {
        sound_->Release(channel_);
    }
    still_.Reset();
    fileOpen_ = false;
    wake_.Set();
    thread_.Join();
    decoder_.file.Close();
    wake_.Reset();
    ClearPictures();
}

CPicture* CQmovPlayer::FindFreePicture(const CPicture* spared)
{
    CPicture* chosen = nullptr;
    {
        thread::CCriticalLock lock(lock_);
        for (CPicture& picture : pictures_) {
            if (&picture != spared && picture.referenced.load() == 0 && !IsPictureInMap(&picture)) {
                chosen = &picture;
                break;
            }
        }
    }
    if (chosen == nullptr || !chosen->Allocate(GetWidth(), GetHeight())) {
        return nullptr;
    }
    return chosen;
}

bool CQmovPlayer::IsPictureInMap(const CPicture* picture) const
{
    return std::any_of(map_.begin(), map_.end(),
                       [picture](const auto& entry) { return entry.second == picture; });
}

void CQmovPlayer::ClearPictures()
{
    thread::CCriticalLock lock(lock_);
    map_.clear();
    ++generation_;
    lastRestart_ = 0;
}

bool CQmovPlayer::StartDecodeThread()
{
    {
        thread::CCriticalLock lock(lock_);
        decoding_ = true;
    }
    const bool started = thread_.Start([this]() {
        const bool ended = DecodeThreadMain();
        thread::CCriticalLock lock(lock_);
        decoding_ = false;
        return ended ? 0u : static_cast<unsigned>(-1);
    });
    if (!started) {
        thread::CCriticalLock lock(lock_);
        decoding_ = false;
    }
    return started;
}

void CQmovPlayer::StopDecodeThread()
{
    if (!thread_.IsStarted()) {
        return;
    }
    const bool wasStopped = stopped_.exchange(true);
    wake_.Set();
    thread_.Join();
    stopped_ = wasStopped;
}

bool CQmovPlayer::EndAtFileEnd()
{
    // Decided under the lock that Refill sets the pending seek under: either
    // the seek comes first and moves the position back, or the thread is
    // seen to have ended and Seek starts a new one.
    thread::CCriticalLock lock(lock_);
    if (decoder_.file.GetPosition() < decoder_.file.GetSize() || decoder_.pendingSeekOffset.load() != 0) {
        return false;
    }
    // No later picture will replace the last reference, which would otherwise
    // never become ready and hold the picture before it on screen too long.
    if (CPicture* last = decoder_.pictureDecoder.FutureReference()) {
        last->ready = 1;
    }
    decoding_ = false;
    return true;
}

bool CQmovPlayer::DecodeThreadMain()
{
    for (;;) {
        if (!fileOpen_ || stopped_ || EndAtFileEnd()) {
            return true;
        }
        if (!wake_.Wait(1)) {
            continue;
        }
        size_t room = 0;
        {
            thread::CCriticalLock lock(lock_);
            room = map_.size() < kPictureCount ? kPictureCount - map_.size() : 0;
        }
        for (size_t i = 0; i < room; ++i) {
            if (stopped_ || !fileOpen_) {
                break;
            }
            if (EndAtFileEnd()) {
                return true;
            }
            CPicture* picture = FindFreePicture();
            if (picture == nullptr) {
                break;
            }
            const uint32_t generation = generation_.load();
            int32_t time = 0;
            if (!decoder_.DecodeNextFrame(*picture, time)) {
                return false;
            }
            thread::CCriticalLock lock(lock_);
            // A time already listed keeps its entry; this buffer is free again.
            if (generation != generation_.load()) {
                // A seek came while this picture decoded. Every seek asks its
                // restart in the step that moves the generation on, so a
                // restart no longer pending was taken by this very decode:
                // its picture is dropped with the old ones, and the restart
                // is asked again so the new position's first picture is not
                // lost with it.
                if (decoder_.pendingSeekOffset.load() == 0 && lastRestart_ != 0) {
                    decoder_.pendingSeekOffset = lastRestart_;
                }
            } else if (map_.size() < kPictureCount) {
                map_.emplace(time, picture);
                largestBuffered_ = std::max(largestBuffered_.load(), map_.size());
            }
        }
    }
}

}  // namespace qmov
