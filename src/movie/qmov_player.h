// Plays one QMOV movie into a 32-bit surface: the movie's sound track (or,
// for a silent movie, the main system's timer) is the clock, a thread
// decodes up to 30 pictures ahead, and each Draw puts the picture that is
// due now, dropping the ones that came too late.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "base/interface_ptr.h"
#include "base/thread.h"
#include "graphics/surface.h"
#include "movie/movie_sound.h"
#include "movie/picture.h"
#include "movie/qmov_decoder.h"

class ITimer;

namespace qmov {

// Picture time (milliseconds) -> buffer, in display order.
using PictureMap = std::map<int32_t, CPicture*>;

class CQmovPlayer {
public:
    static constexpr size_t kPictureCount = 30;

    // Without a sound port the player uses the process-wide sound engine.
    explicit CQmovPlayer(IMovieSound* sound = nullptr);
    CQmovPlayer(const CQmovPlayer&) = delete;
    CQmovPlayer& operator=(const CQmovPlayer&) = delete;
    virtual ~CQmovPlayer();

    // A movie with sound loads its track into the numbered channel (played
    // once); a silent one takes the main system's timer.
    bool Open(const std::string& path, int channel, int group);
    bool Play(int32_t startMs);
    bool Seek(int32_t ms);
    int32_t GetTime();
    bool IsEnd();
    // Ends playing and keeps the picture due at the given time as the still.
    void Stop(int32_t ms);
    // The due picture, packed (Y, Cb, Cr bytes; see PackPicture) into the
    // target; the still when no picture is due. False when there is neither
    // or the target is smaller than the movie.
    bool Draw(ISurface* target);
    void Close();

    uint32_t GetDuration() const { return decoder_.header.duration; }
    uint32_t GetWidth() const { return decoder_.header.width; }
    uint32_t GetHeight() const { return decoder_.header.height; }
    bool HasSound() const { return !decoder_.soundBytes.empty(); }
    // The time stamp of the picture the last Draw put; -1 when it put the
    // still or nothing.
    int32_t GetShownTime() const { return shownTime_; }
    // The most pictures the map has held at once since Open.
    size_t GetLargestBufferedCount() const { return largestBuffered_.load(); }
    // The pictures the map holds now: decoded and not yet dropped.
    size_t GetBufferedCount() const;

    // Drops the pictures that are no longer due at now: the latest due
    // picture stays first, and the one before it stays too while the next
    // picture is not ready to be shown.
    static void TrimPictures(PictureMap& map, int32_t now);

private:
    // Moves the clock and restarts decoding there; false without a clock.
    bool MoveTo(int32_t ms);
    bool SetClock(int32_t ms);
    // Starts the decode thread at the start time and waits a little for the
    // first pictures; false when the thread cannot start.
    bool Preroll(int32_t startMs);
    void Refill();
    // Under lock_.
    void RequestRestart(uint32_t offset);
    bool PutPicture(ISurface* target, const CPicture& picture);
    bool CopyStill(ISurface* target);
    // A buffer neither referenced by the decoder, listed in the map nor
    // `spared`, sized for this movie; null when none is free.
    CPicture* FindFreePicture(const CPicture* spared = nullptr);
    bool IsPictureInMap(const CPicture* picture) const;
    void ClearPictures();
    bool StartDecodeThread();
    void StopDecodeThread();
    bool DecodeThreadMain();
    // True, with the thread marked ended, when every record has been read
    // and no seek waits.
    bool EndAtFileEnd();

    thread::CThread thread_;
    thread::CEvent wake_;
    mutable thread::CCriticalSection lock_;
    CQmovDecoder decoder_;
    IMovieSound* sound_;
    int channel_ = -1;
    ITimer* timer_ = nullptr;
    int32_t stopTime_ = 0;
    uint32_t clockStart_ = 0;
    std::atomic<bool> stopped_{false};
    // The thread's view of the file: cleared before the file is closed, so
    // the handle never goes while the thread reads it.
    std::atomic<bool> fileOpen_{false};
    // Moves on at every seek, so a picture decoded before it is not listed.
    std::atomic<uint32_t> generation_{0};
    common::CInterfacePtr<ISurface> still_;
    std::array<CPicture, kPictureCount> pictures_;
    PictureMap map_;
    // Under lock_: a decode thread runs and will look at a new pending seek.
    bool decoding_ = false;
    // Under lock_: the restart point last asked for since the map was emptied;
    // 0 for none.
    uint32_t lastRestart_ = 0;
    int32_t shownTime_ = -1;
    std::atomic<size_t> largestBuffered_{0};
};

}  // namespace qmov
