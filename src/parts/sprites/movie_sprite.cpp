/*
 * Shows a movie as packed Y, Cb, Cr pictures drawn into two surfaces that take turns behind one
 * engine sprite. Create opens the player, makes both surfaces in the movie's size and fills the
 * shown one with a plain colour; from then on Tick swaps the surfaces and draws the next picture.
 * ReleaseMovie returns the object to its empty state, and Create uses it on failure just as Load
 * and LoadEX use it before they read. Both loaders then rebuild the movie through Create and set
 * its position with Resume, which understands the -1 that SavedPlayTime writes.
 */
#include "parts/sprites/movie_sprite.h"

#include <algorithm>

#include "base/debug_output.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/core/draw_state.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

namespace {

constexpr auto& kPlayerFailed = "【ムービーパーツ】プレイヤーの作成に失敗しました。"_sj;
constexpr auto& kMovieSpriteFailed = "【ムービーパーツ】スプライトの作成に失敗しました。"_sj;
constexpr auto& kFillFailed = "【ムービーパーツ】スプライトの塗りつぶしに失敗しました。"_sj;
constexpr auto& kCreatedKey = "作成フラグ"_sj;
constexpr auto& kFileKey = "ファイル名"_sj;
constexpr auto& kChannelKey = "サウンドＩＤ"_sj;
constexpr auto& kGroupKey = "サウンドグループ"_sj;
constexpr auto& kMovieColourKey = "色"_sj;
constexpr auto& kMovieTimeKey = "再生時間"_sj;
// The texts before the equals signs are the keys LoadEX looks up, so a label changed here must
// change there too.
constexpr auto& kCreatedLine = "作成フラグ = %d"_sj;
constexpr auto& kChannelLine = "サウンドＩＤ = %d"_sj;
constexpr auto& kGroupLine = "サウンドグループ = %d"_sj;
constexpr auto& kMovieColourLine = "色 = [%d, %d, %d]"_sj;
constexpr auto& kMovieTimeLine = "再生時間 = %d"_sj;

// Clamping comes before the cast, so a value outside the range cannot wrap around in the byte.
uint8_t Limited(int32_t value, int32_t low, int32_t high)
{
    return static_cast<uint8_t>(std::clamp(value, low, high));
}

}  // namespace

CMovieSprite::~CMovieSprite()
{
    ReleaseMovie();
}

void CMovieSprite::Place(const SPartsDrawState& state)
{
    if (surface_.HasEngineSprite()) {
        surface_.Place(state);
    }
}

bool CMovieSprite::HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest)
{
    // The sprite is placed for the given state first, so the test does not use a position left
    // from an earlier draw.
    Place(state);
    return surface_.HitTest(x, y, pixelTest);
}

int32_t CMovieSprite::Width() const
{
    return player_ ? static_cast<int32_t>(player_->GetWidth()) : 0;
}

int32_t CMovieSprite::Height() const
{
    return player_ ? static_cast<int32_t>(player_->GetHeight()) : 0;
}

bool CMovieSprite::GetDrawnCorners(float (&corners)[8]) const
{
    return DrawnCornersOf(surface_, corners);
}

// The inverse of the limited-range BT.601 matrix the shader applies, scaled by 256.
void CMovieSprite::FillWithColour(ISurface* target) const
{
    if (target == nullptr) {
        return;
    }
    const int32_t r = std::clamp(colour_[0], 0, 255);
    const int32_t g = std::clamp(colour_[1], 0, 255);
    const int32_t b = std::clamp(colour_[2], 0, 255);
    // White gives (220 * 255 + 128) >> 8 = 219, plus 16 is 235, with both chroma values at 128.
    // Pure red gives Y 82, Cb 90 and Cr 240. The 128 inside the brackets rounds the shift by 8.
    const uint8_t y = Limited(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, 16, 235);
    const uint8_t cb = Limited(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128, 16, 240);
    const uint8_t cr = Limited(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128, 16, 240);
    surface_.FillColorAlpha(target, 0, 0, target->GetWidth(), target->GetHeight(), y, cb, cr, 255);
}

bool CMovieSprite::Create(const std::string& fileName, int32_t soundChannel, int32_t soundGroup, int32_t red,
                          int32_t green, int32_t blue)
{
    // The name alone is not enough: after loading a sprite that was not created, fileName_ is set
    // while there is no player, and the file must still be opened.
    if (fileName == fileName_ && player_) {
        player_->Seek(0);
    } else {
        player_.reset();
        player_ = std::make_unique<qmov::CQmovPlayer>();
        if (!player_->Open(fileName, soundChannel, soundGroup)) {
            common::DebugOutput(kPlayerFailed);
            ReleaseMovie();
            return false;
        }
        auto factory = surfacefactory::GetSurfaceFactory();
        if (factory) {
            // Width and Height ask the player, so the surfaces can only be made after Open has
            // succeeded.
            first_ = SurfaceHolder(factory->CreateSurface(Width(), Height(), 32));
            second_ = SurfaceHolder(factory->CreateSurface(Width(), Height(), 32));
        }
        if (!first_ || !second_) {
            common::DebugOutput(kMovieSpriteFailed);
            ReleaseMovie();
            return false;
        }
        surface_.SetSurface(first_);
        // The name is stored only once player and surfaces exist.
        fileName_ = fileName;
    }
    colour_[0] = red;
    colour_[1] = green;
    colour_[2] = blue;
    SurfaceHolder shown = surface_.GetSurface();
    // Reached on both paths. A movie without a picture area is given up here, and the release also
    // clears the name.
    if (!shown || Width() < 1 || Height() < 1) {
        common::DebugOutput(kFillFailed);
        ReleaseMovie();
        return false;
    }
    FillWithColour(shown.Get());
    // The fill above wrote Y, Cb, Cr, so the sprite needs its conversion switched on or these
    // values would be drawn as if they were plain colour.
    surface_.GetEngineSprite()->yuv = 1;
    soundChannel_ = soundChannel;
    soundGroup_ = soundGroup;
    return true;
}

// The player goes before the surfaces it draws into. dirty_ is left alone; the loaders set it
// themselves.
bool CMovieSprite::ReleaseMovie()
{
    player_.reset();
    first_.Reset();
    second_.Reset();
    fileName_.clear();
    surface_.ReleaseSprite();
    soundChannel_ = 0;
    soundGroup_ = 0;
    colour_[0] = colour_[1] = colour_[2] = 0;
    return true;
}

bool CMovieSprite::Play(int32_t ms)
{
    return player_ && player_->Play(ms);
}

void CMovieSprite::Stop(int32_t ms)
{
    if (player_) {
        player_->Stop(ms);
    }
}

bool CMovieSprite::IsEnd() const
{
    return !player_ || player_->IsEnd();
}

int32_t CMovieSprite::GetLength() const
{
    return player_ ? static_cast<int32_t>(player_->GetDuration()) : 0;
}

int32_t CMovieSprite::GetTime() const
{
    return player_ ? player_->GetTime() : 0;
}

void CMovieSprite::Tick(int32_t)
{
    if (!player_) {
        return;
    }
    // Create shows first_, so the first tick draws into second_, the next into first_ and so on.
    const SurfaceHolder& target = surface_.GetSurface().Get() == first_.Get() ? second_ : first_;
    surface_.SetSurface(target);
    if (!player_->Draw(target.Get())) {
        // The target still holds what was put there two ticks ago, so when the player draws
        // nothing it is covered with the colour.
        FillWithColour(target.Get());
    }
}

int32_t CMovieSprite::SavedPlayTime() const
{
    // An ended movie and a missing player both give -1, since 0 and above are real times that
    // Resume plays from.
    return player_ && !player_->IsEnd() ? player_->GetTime() : -1;
}

bool CMovieSprite::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteChar(surface_.HasEngineSprite() ? 1 : 0);
    maker.WriteString(fileName_);
    maker.WriteInt(soundChannel_);
    maker.WriteInt(soundGroup_);
    for (int32_t c : colour_) {
        maker.WriteInt(c);
    }
    maker.WriteInt(SavedPlayTime());
    return true;
}

bool CMovieSprite::Resume(int32_t time)
{
    if (!player_) {
        return false;
    }
    if (time < 0) {
        // A finished movie is started and then moved to its end, so it comes back as ended and not
        // at its first picture. Seek is only tried when Play succeeded.
        return player_->Play(0) && player_->Seek(GetLength());
    }
    return player_->Play(time);
}

bool CMovieSprite::Load(int32_t, fileimage::CFileImageAnalyser& analyser, bool textureSuspended)
{
    ReleaseMovie();
    // Set before Create gives surface_ a surface, so the texture state is already in force by
    // then.
    if (textureSuspended) {
        SuspendTexture();
    } else {
        ResumeTexture();
    }
    uint8_t created = 0;
    std::string name;
    int32_t channel = 0, group = 0, time = 0;
    int32_t colour[3] = {0, 0, 0};
    // The order must match Save: flag, name, channel, group, three colour values, time. They go
    // into locals, so a short read leaves the sprite empty as ReleaseMovie made it, not half
    // filled.
    if (!analyser.ReadChar(created) || !analyser.ReadString(name) || !analyser.ReadInt(channel) ||
        !analyser.ReadInt(group) || !analyser.ReadInt(colour[0]) || !analyser.ReadInt(colour[1]) ||
        !analyser.ReadInt(colour[2]) || !analyser.ReadInt(time)) {
        return false;
    }
    if (created == 1 && (!Create(name, channel, group, colour[0], colour[1], colour[2]) || !Resume(time))) {
        return false;
    }
    // Without a movie the values are only kept, so that a later Save writes them again.
    if (created != 1) {
        fileName_ = name;
        soundChannel_ = channel;
        soundGroup_ = group;
        std::copy(colour, colour + 3, colour_);
    }
    dirty_ = true;
    return true;
}

bool CMovieSprite::Dump(const std::string& prefix, std::string& out) const
{
    AddDumpLine(out, prefix, common::Format(kCreatedLine, surface_.HasEngineSprite() ? 1 : 0));
    AddDumpLine(out, prefix, DumpStringLine(kFileKey, fileName_));
    AddDumpLine(out, prefix, common::Format(kChannelLine, soundChannel_));
    AddDumpLine(out, prefix, common::Format(kGroupLine, soundGroup_));
    AddDumpLine(out, prefix, common::Format(kMovieColourLine, colour_[0], colour_[1], colour_[2]));
    AddDumpLine(out, prefix, common::Format(kMovieTimeLine, SavedPlayTime()));
    return true;
}

bool CMovieSprite::LoadEX(int32_t, const common::CEXTreeReader& reader, bool textureSuspended)
{
    ReleaseMovie();
    if (textureSuspended) {
        SuspendTexture();
    } else {
        ResumeTexture();
    }
    // A missing entry reads as 0, and a missing time therefore plays from the start.
    int32_t colour[3];
    for (int32_t i = 0; i < 3; ++i) {
        colour[i] = ReadEXArrayInt(reader, kMovieColourKey, i, 0);
    }
    const int32_t created = reader.GetInt(kCreatedKey, 0);
    const std::string name = reader.GetString(kFileKey, "");
    const int32_t channel = reader.GetInt(kChannelKey, 0);
    const int32_t group = reader.GetInt(kGroupKey, 0);
    const int32_t time = reader.GetInt(kMovieTimeKey, 0);
    // A failed Create has already emptied the sprite, and Resume then does nothing without a
    // player. The load still counts as done, unlike in Load.
    if (created == 1) {
        Create(name, channel, group, colour[0], colour[1], colour[2]);
        Resume(time);
    } else {
        fileName_ = name;
        soundChannel_ = channel;
        soundGroup_ = group;
        std::copy(colour, colour + 3, colour_);
    }
    dirty_ = true;
    return true;
}

}  // namespace partsengine
