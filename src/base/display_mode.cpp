/*
 * Finds a display mode that holds a requested size, switches to it and later puts the desktop
 * back. CDisplaySetting is the entry: ChangeMode goes either through CDisplayModeDD, which keeps
 * its own filtered mode list, or through ChangeModeBySettings, which lists the modes afresh on
 * each call, or leaves the desktop as it is. Both classes work on one shared display device. Each
 * keeps a flag saying that a change is still to be undone, and their destructors restore whatever
 * is left changed.
 */
#include "base/display_mode.h"

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"

namespace win32only {

struct CDisplayModeDD::CImpl {
    std::shared_ptr<platform::DisplayDevice> device;
    bool started = false;
    std::vector<platform::DisplayMode> modes;
    // True from a successful SetMode until a successful RestoreMode; it is what makes RestoreMode
    // do any work.
    bool modeChanged = false;
    bool skipSmallModes = true;
};

CDisplayModeDD::CDisplayModeDD(std::shared_ptr<platform::DisplayDevice> device)
    : impl(std::make_unique<CImpl>())
{
    impl->device = device ? std::move(device)
                          : std::shared_ptr<platform::DisplayDevice>(platform::CreateDisplayDevice());
}

CDisplayModeDD::~CDisplayModeDD()
{
    // The result is dropped, as a destructor cannot report it; RestoreMode has shown its notice by
    // then.
    RestoreMode();
}

bool CDisplayModeDD::Initialize()
{
    if (impl->started) {
        return true;
    }
    if (!impl->device->Start()) {
        return usernotice::Error("DirectDrawオブジェクトの作成に失敗しました"_sj);
    }
    impl->started = true;
    impl->skipSmallModes = true;
    impl->modes.clear();
    std::vector<platform::DisplayMode> listed;
    if (!impl->device->ListModes(listed)) {
        return usernotice::Error("ディスプレイモードの列挙に失敗しました"_sj);
    }
    for (const platform::DisplayMode& mode : listed) {
        AddMode(mode);
    }
    return true;
}

void CDisplayModeDD::AddMode(const platform::DisplayMode& mode)
{
    // Either side being too small is enough: 640 by 480 is kept, while 640 by 400 is dropped
    // because 400 is not above 479.
    if (impl->skipSmallModes && (mode.width <= 639 || mode.height <= 479)) {
        return;
    }
    for (const platform::DisplayMode& listed : impl->modes) {
        if (listed.width == mode.width && listed.height == mode.height &&
            listed.bitsPerPixel == mode.bitsPerPixel) {
            return;
        }
    }
    impl->modes.push_back(mode);
}

// Keeps one candidate and replaces it only by a mode that is no larger in width, height and depth.
// For a request of 1000 by 700 at 32 bits, 1280 by 720 listed before 1024 by 768 stays the answer,
// since 768 exceeds 720. Of modes that cannot be ordered this way, the first listed wins.
int CDisplayModeDD::FindMode(int width, int height, int bitsPerPixel) const
{
    int found = -1;
    for (std::size_t i = 0; i < impl->modes.size(); ++i) {
        const platform::DisplayMode& mode = impl->modes[i];
        if (mode.width < width || mode.height < height || mode.bitsPerPixel < bitsPerPixel) {
            continue;
        }
        if (found < 0) {
            found = static_cast<int>(i);
            continue;
        }
        const platform::DisplayMode& kept = impl->modes[static_cast<std::size_t>(found)];
        if (mode.width <= kept.width && mode.height <= kept.height &&
            mode.bitsPerPixel <= kept.bitsPerPixel) {
            found = static_cast<int>(i);
        }
    }
    return found;
}

bool CDisplayModeDD::SetMode(int width, int height, int& setWidth, int& setHeight)
{
    // An earlier change is undone first, and the request is given up if that fails. Initialize
    // returns at once when the device already runs, so callers need not start it themselves.
    if (!RestoreMode() || !Initialize()) {
        return false;
    }
    int depth = impl->device->DesktopMode().bitsPerPixel;
    int index = FindMode(width, height, depth);
    if (index < 0) {
        return usernotice::Error(
            common::Format("画面モード(%d, %d, %d bpp)への切り替えに失敗しました"_sj, width, height, depth));
    }
    // From here on the mode found is used, not the request, so the second notice names the size
    // that was really tried. The output sizes are written only after the switch has succeeded.
    const platform::DisplayMode mode = impl->modes[static_cast<std::size_t>(index)];
    if (!impl->device->SetMode(mode)) {
        return usernotice::Error(
            common::Format("DirectDrawによる画面モード(%d, %d, %d bpp)切り替えに失敗しました"_sj, mode.width,
                           mode.height, mode.bitsPerPixel));
    }
    setWidth = mode.width;
    setHeight = mode.height;
    impl->modeChanged = true;
    return true;
}

bool CDisplayModeDD::RestoreMode()
{
    if (!impl->modeChanged) {
        return true;
    }
    // On failure modeChanged stays true, so a later call or the destructor tries again.
    if (impl->started && !impl->device->RestoreMode()) {
        return usernotice::Error("DirectDrawによる画面モード復帰に失敗しました"_sj);
    }
    impl->modeChanged = false;
    return true;
}

const std::vector<platform::DisplayMode>& CDisplayModeDD::GetModes() const
{
    // Empty until Initialize has listed the modes. The reference is to the live list, so AddMode
    // may invalidate iterators taken from it.
    return impl->modes;
}

platform::DisplayDevice& CDisplayModeDD::GetDevice() const
{
    return *impl->device;
}

struct CDisplaySetting::CImpl {
    explicit CImpl(std::shared_ptr<platform::DisplayDevice> device) : displayModes(std::move(device)) {}

    // Set by the first ChangeMode, whether or not the device started, so the fallback to the
    // settings method is decided once.
    bool initialised = false;
    int method = kMethodDevice;
    bool changed = false;
    // The route that made the last change. It is kept apart from method because SetMethod may
    // choose another route before the mode is restored.
    int restoreMethod = kMethodDevice;
    CDisplayModeDD displayModes;
};

CDisplaySetting::CDisplaySetting(std::shared_ptr<platform::DisplayDevice> device)
    : impl(std::make_unique<CImpl>(
          device ? std::move(device)
                 : std::shared_ptr<platform::DisplayDevice>(platform::CreateDisplayDevice())))
{
}

CDisplaySetting::~CDisplaySetting()
{
    // If the device route fails to restore here, the destructor of displayModes makes one more
    // attempt right after.
    RestoreMode();
}

void CDisplaySetting::SetMethod(int method)
{
    // Takes effect at the next ChangeMode; a value outside the enumeration makes that call return
    // false.
    impl->method = method;
}

bool CDisplaySetting::ChangeMode(int width, int height, int& setWidth, int& setHeight)
{
    if (!impl->initialised) {
        // A failed start has already shown its notice; the settings path needs
        // nothing started.
        if (impl->method == kMethodDevice && !impl->displayModes.Initialize()) {
            // The fallback is stored, so later calls use the settings route as well and GetMethod
            // reports it.
            impl->method = kMethodSettings;
        }
        impl->initialised = true;
    }
    switch (impl->method) {
        case kMethodDevice:
            if (!impl->displayModes.SetMode(width, height, setWidth, setHeight)) {
                return false;
            }
            impl->changed = true;
            impl->restoreMethod = kMethodDevice;
            return true;
        case kMethodSettings:
            return ChangeModeBySettings(width, height, setWidth, setHeight);
        // Nothing is switched: the caller gets the desktop's size to lay out its view in, and the
        // changed flag is left alone.
        case kMethodKeepDesktop: {
            platform::DisplayMode desktop = impl->displayModes.GetDevice().DesktopMode();
            setWidth = desktop.width;
            setHeight = desktop.height;
            return true;
        }
        default:
            return false;
    }
}

bool CDisplaySetting::ChangeModeBySettings(int width, int height, int& setWidth, int& setHeight)
{
    platform::DisplayDevice& device = impl->displayModes.GetDevice();
    std::vector<platform::DisplayMode> modes;
    device.ListModes(modes);
    // 9999 by 9999 is larger than any mode that can be picked, so a width still at 9999 after the
    // loop means that nothing fitted.
    platform::DisplayMode best{9999, 9999, 0};
    for (const platform::DisplayMode& mode : modes) {
        // A mode must be smaller in both directions to replace the best so far. For 800 by 600, a
        // listed 1280 by 960 is taken and then gives way to 1024 by 768; the same size at another
        // depth does not replace it.
        if (mode.width >= width && mode.height >= height && mode.width < best.width &&
            mode.height < best.height) {
            best = mode;
        }
    }
    if (best.width == 9999) {
        return false;
    }
    // Written before the switch, so unlike in CDisplayModeDD::SetMode they hold the chosen size
    // even when all three attempts fail.
    setWidth = best.width;
    setHeight = best.height;
    platform::DisplayMode current = device.DesktopMode();
    // The desktop already has this size; changed is not set, so this call leaves nothing to
    // restore.
    if (best.width == current.width && best.height == current.height) {
        return true;
    }
    // Only the size is asked for; the depth stays the desktop's.
    platform::DisplayMode request{best.width, best.height, current.bitsPerPixel};
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (device.SetMode(request)) {
            impl->changed = true;
            impl->restoreMethod = kMethodSettings;
            return true;
        }
    }
    return false;
}

bool CDisplaySetting::RestoreMode()
{
    if (!impl->changed) {
        return true;
    }
    // Goes by the recorded route, not the current method. A failed device restore keeps the
    // changed flag for another try.
    if (impl->restoreMethod == kMethodDevice) {
        if (!impl->displayModes.RestoreMode()) {
            return false;
        }
    } else {
        impl->displayModes.GetDevice().RestoreMode();
    }
    impl->changed = false;
    return true;
}

bool CDisplaySetting::IsChanged() const
{
    return impl->changed;
}

int CDisplaySetting::GetMethod() const
{
    return impl->method;
}

}  // namespace win32only
