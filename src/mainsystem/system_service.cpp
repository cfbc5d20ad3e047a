/*
 * Gives scripts and the window one shared service for system events, screen measures, the manual
 * and screen capture. The service is created empty and connects on first use, collecting the
 * interfaces it needs from the main system; until that succeeds the free functions return
 * fallbacks such as 0, 1.0 or empty text. Window events enter through the link object, wait in a
 * first-in, first-out list and leave one at a time through the Pop methods. CreateSystemService
 * has to run before any of this has an effect.
 */
#include "mainsystem/system_service.h"

#include <cstring>
#include <vector>

#include "base/file.h"
#include "base/path_text.h"
#include "graphics/graph_engine_interface.h"
#include "graphics/screen_capture.h"
#include "graphics/surface_factory.h"
#include "mainsystem/component_supplier.h"
#include "mainsystem/open_web.h"
#include "mainsystem/system_variable.h"
#include "mainsystem/window_interfaces.h"
#include "vm/main_system_interfaces.h"
#include "vm/page_interfaces.h"

namespace systemservice {

namespace {

// Sole owner of the service. The getters below lend raw pointers to it, which go stale at the next
// create or release.
std::unique_ptr<CApp> g_service;

constexpr char kManualFolder[] = "Manual";
constexpr char kManualFile[] = "index.html";

// The window's events reach the list only while the service exists and connects.
class CEventLink : public mainwindow::ISystemEvents {
public:
    bool IsCloseEventEnabled() override
    {
        CApp* service = GetConnectedService();
        return service != nullptr && service->IsCloseEventOn();
    }
    bool PushEvent(int number) override
    {
        // The unconnected getter is enough here, since the push connects by itself before it
        // stores anything.
        CApp* service = GetSystemService();
        return service != nullptr && service->PushEvent(number);
    }
    bool PushTextEvent(const std::string& text) override
    {
        CApp* service = GetSystemService();
        return service != nullptr && service->PushTextEvent(text);
    }
};

// Lets unique_ptr end its hold on a surface with Release, as a counted interface requires, where
// the default deleter would call delete.
template <class Surface>
struct SSurfaceRelease {
    void operator()(Surface* surface) const
    {
        if (surface != nullptr) {
            surface->Release();
        }
    }
};
using SurfaceHolder = std::unique_ptr<ISurface, SSurfaceRelease<ISurface>>;

}  // namespace

CApp::~CApp()
{
    events_.clear();
    graph_.Reset();
}

// The slot is overwritten even on failure, then holding null. As with any cast from an untyped
// pointer, T must match the id.
template <class T>
bool CApp::Ask(T*& slot, const common::InterfaceId& id)
{
    slot = static_cast<T*>(mainSystem_->GetInterface(id));
    return slot != nullptr;
}

// Safe to call before every operation: once connected it returns at once, and until then each call
// tries the whole sequence again, so a component that appears later is still picked up.
bool CApp::Connect()
{
    if (connected_) {
        return true;
    }
    mainSystem_ = mainsystem::GetInterfaceProvider();
    if (mainSystem_ == nullptr || !Ask(gameVersion_, IID_IGameVersion)) {
        return false;
    }
    graph_ = graph::GetGraph();
    if (!graph_) {
        return false;
    }
    if (!Ask(dxOption_, IID_IDXOption) || !Ask(startIni_, IID_IRyn0Ini) || !Ask(path_, IID_IRynxPath) ||
        !Ask(windowSetting_, IID_IWindowSetting) || !Ask(cursorConfig_, IID_IMouseCursorConfig) ||
        !Ask(screensaver_, IID_IDisableScreensaver) || !Ask(mainWindow_, IID_IMainWindow) ||
        !Ask(openWeb_, IID_IOpenWeb) || !Ask(systemVariables_, IID_ISystemVariable)) {
        return false;
    }
    // Reached once, on the first success. The flag is set only after every lookup has worked, so a
    // half-filled set of pointers never counts as connected.
    events_.clear();
    closeEvent_ = false;
    connected_ = true;
    return true;
}

bool CApp::PushEvent(int code)
{
    if (!Connect()) {
        return false;
    }
    events_.push_back(SSystemEvent{code, std::string()});
    return true;
}

bool CApp::PushTextEvent(const std::string& text)
{
    if (!Connect()) {
        return false;
    }
    // Text events carry code 0, and number events carry empty text, so one list keeps both kinds
    // in order of arrival.
    events_.push_back(SSystemEvent{0, text});
    return true;
}

bool CApp::HasEvents()
{
    return Connect() && !events_.empty();
}

bool CApp::PopEventCode(std::int32_t* code)
{
    if (code == nullptr || !HasEvents()) {
        return false;
    }
    *code = events_.front().code;
    // Removes the whole event, so a text event taken by its code loses its text; likewise
    // PopEventText on a number event gives empty text and drops the number.
    events_.pop_front();
    return true;
}

bool CApp::PopEventText(std::string& text)
{
    if (!HasEvents()) {
        return false;
    }
    text = std::move(events_.front().text);
    events_.pop_front();
    return true;
}

bool CApp::ManualExists()
{
    const std::string path = GetManualPath();
    return !path.empty() && filesystem::FileExists(path);
}

bool CreateSystemService()
{
    // The old service goes first, so its events and graph reference are released before the new
    // one exists.
    g_service.reset();
    g_service = std::make_unique<CApp>();
    return true;
}

void ReleaseSystemService()
{
    g_service.reset();
}

CApp* GetSystemService()
{
    return g_service.get();
}

CApp* GetConnectedService()
{
    CApp* service = g_service.get();
    // Null covers both no service and one that cannot connect yet, so callers may use the
    // interfaces behind a non-null result without testing each.
    return service != nullptr && service->Connect() ? service : nullptr;
}

mainwindow::ISystemEvents& SystemServiceEvents()
{
    static CEventLink link;
    return link;
}

int GetScreenWidth()
{
    // The screen functions report the window's base size, while the view functions below report
    // the size of its view.
    CApp* service = GetConnectedService();
    return service != nullptr ? service->MainWindow()->GetBaseWidth() : 0;
}

int GetScreenHeight()
{
    CApp* service = GetConnectedService();
    return service != nullptr ? service->MainWindow()->GetBaseHeight() : 0;
}

int GetViewWidth()
{
    CApp* service = GetConnectedService();
    return service != nullptr ? service->MainWindow()->GetViewWidth() : 0;
}

int GetViewHeight()
{
    CApp* service = GetConnectedService();
    return service != nullptr ? service->MainWindow()->GetViewHeight() : 0;
}

float GetScreenScale()
{
    CApp* service = GetConnectedService();
    return service != nullptr ? service->MainWindow()->GetScale() : 1.0f;
}

// Converts a scaled coordinate back to base units, cutting the fraction towards zero: at a scale
// of 1.5, 300 becomes 200 and 100 becomes 66.
int UnscaleInt(int value)
{
    const float scale = GetScreenScale();
    if (scale == 1.0f) {
        return value;
    }
    const float unscaled = static_cast<float>(value) / scale;
    // A scale near zero would carry the quotient past what an int holds.
    if (!(unscaled > -2147483648.0f && unscaled < 2147483648.0f)) {
        // NaN lands here as well: 0 divided by a zero scale fails both comparisons, and the
        // negated test catches it. Casting such a value to int would be undefined.
        return value;
    }
    return static_cast<int>(unscaled);
}

float UnscaleFloat(float value)
{
    const float scale = GetScreenScale();
    return scale == 1.0f ? value : value / scale;
}

std::string GetGameName()
{
    CApp* service = GetConnectedService();
    const char* name = service != nullptr ? service->StartIni()->GetGameName() : nullptr;
    return name != nullptr ? name : "";
}

std::string GetBaseFolder()
{
    CApp* service = GetConnectedService();
    const char* folder = service != nullptr ? service->Path()->GetBaseFolder() : nullptr;
    return folder != nullptr ? folder : "";
}

std::string GetManualPath()
{
    if (GetConnectedService() == nullptr) {
        return std::string();
    }
    // Only the manual folder gets a separator here; the base folder must already end with one.
    // "D:\Game\" gives "D:\Game\Manual\index.html".
    return GetBaseFolder() + common::AddSeparator(kManualFolder) + kManualFile;
}

void OpenManual()
{
    CApp* service = GetConnectedService();
    if (service != nullptr && service->ManualExists()) {
        service->OpenWeb()->OpenFile(GetManualPath().c_str());
    }
}

// Fills the array with one element per pixel of the current frame, row after row from the top,
// after shrinking both sides by the factor. A view of 1920 x 1080 with factor 4 gives 480 x 270,
// or 129600 elements. Failures before the resize leave the array alone.
bool CaptureScreenToArray(IVMArray* array, int factor)
{
    CApp* service = GetConnectedService();
    // A power of two has one bit set.
    if (service == nullptr || array == nullptr || factor <= 0 || (factor & (factor - 1)) != 0) {
        return false;
    }
    const int width = GetViewWidth();
    const int height = GetViewHeight();
    if (width <= 0 || height <= 0) {
        return false;
    }
    common::CInterfacePtr<ISurfaceFactory> factory = surfacefactory::GetSurfaceFactory();
    if (!factory) {
        return false;
    }
    SurfaceHolder full(factory->CreateSurface(width, height, 32));
    if (!full) {
        return false;
    }
    // Stays null for factor 1, and that null later tells the code to skip the stretch and read the
    // full frame.
    SurfaceHolder reduced;
    if (factor != 1) {
        // Integer division drops the remainder: a width of 1366 with factor 4 gives 341. The
        // stretch still covers the full source width.
        reduced.reset(factory->CreateSurface(width / factor, height / factor, 32));
        if (!reduced) {
            return false;
        }
    }
    if (!vosket::CaptureScreen(full.get())) {
        return false;
    }
    ISurface* result = full.get();
    if (reduced) {
        // The target rectangle uses the size the surface reports, so the stretch fills what was
        // really created.
        const int smallWidth = reduced->GetWidth();
        const int smallHeight = reduced->GetHeight();
        service->Graph()->StretchBilinear(reduced.get(), 0.0f, 0.0f, static_cast<float>(smallWidth),
                                          static_cast<float>(smallHeight), full.get(), 0.0f, 0.0f,
                                          static_cast<float>(width), static_cast<float>(height));
        result = reduced.get();
    }
    const int resultWidth = result->GetWidth();
    const int resultHeight = result->GetHeight();
    // Multiplied in 64 bits and compared with the largest int, because Realloc takes an int and a
    // wrapped product would size the array too small.
    const long long count = static_cast<long long>(resultWidth) * resultHeight;
    if (count > 0x7FFFFFFF || !array->Realloc(static_cast<int>(count))) {
        return false;
    }
    std::int32_t* first = array->GetIntPointer(0);
    std::int32_t* last = array->GetIntPointer(static_cast<int>(count - 1));
    const std::uint8_t* pixels = result->GetPixelAddress(0, 0);
    // The loop writes through one pointer, so the elements must form a single block: the last must
    // lie exactly count - 1 after the first.
    if (first == nullptr || last != first + (count - 1) || pixels == nullptr) {
        return false;
    }
    // Programs read blue from the lowest byte, then green, red and alpha; the
    // surface keeps red first.
    for (int y = 0; y < resultHeight; ++y) {
        // Source rows are a pitch apart, in bytes, and may be padded; array rows are packed. Each
        // row start is therefore worked out separately: at a width of 640, row 2 starts at element
        // 1280.
        const std::uint8_t* pixel = pixels + static_cast<long long>(y) * result->GetPitch();
        std::int32_t* element = first + static_cast<long long>(y) * resultWidth;
        for (int x = 0; x < resultWidth; ++x, pixel += 4) {
            // Red 11, green 22, blue 33 and alpha FF (hex) give FF112233. Widening to unsigned
            // first matters for alpha, as 0xFF shifted by 24 does not fit a signed int.
            element[x] =
                static_cast<std::int32_t>(std::uint32_t{pixel[2]} | std::uint32_t{pixel[1]} << 8 |
                                          std::uint32_t{pixel[0]} << 16 | std::uint32_t{pixel[3]} << 24);
        }
    }
    return true;
}

}  // namespace systemservice
