// Screenshots of the view: the proposed file name, the BMP and JPEG files, and
// the two small files in the save folder that remember the last folder and type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "platform/host_fs.h"

class ISurface;

namespace mainwindow {

enum class ScreenshotType { Bmp = 0, Jpeg = 1 };

// "<folder>\<game>_YYYYMMDD_hhmmss.<extension>", the folder given a separator.
// Names of any length are kept whole.
std::string ScreenshotFileName(const std::string& folder, const std::string& gameName,
                               const platform::HostLocalTime& time, const std::string& extension);
// "Snapshot_YYYY年MM月DD日hh時mm分.qsv".
std::string SnapshotFileName(const platform::HostLocalTime& time);

// The BMP file of a 24- or 32-bit surface, rows bottom-up; false for any other
// surface or one whose pitch cannot hold its rows.
bool MakeBmpImage(ISurface& surface, std::vector<std::uint8_t>& image);
// The picture written to a file under the base library's safe replace.
bool SaveSurface(ISurface& surface, ScreenshotType type, const std::string& path);

// The rectangle of the current frame on a new 32-bit surface of the view's size
// (or of the rectangle clipped to the view); empty when nothing is drawn.
common::CInterfacePtr<ISurface> CaptureView(int viewWidth, int viewHeight, int x, int y, int width,
                                            int height);

// "ScreenshotFolderPath.sav": tag "SSF", 0, the folder.
class CScreenshotFolderPath {
public:
    static constexpr char kFileName[] = "ScreenshotFolderPath.sav";
    virtual ~CScreenshotFolderPath() = default;

    // False, `folder` unchanged, without a save folder or for a file that is not
    // exactly this layout.
    bool Load();
    bool Save();

    std::string folder;
    std::string fileName = kFileName;
};
std::vector<std::uint8_t> MakeScreenshotFolderImage(const std::string& folder);
bool ParseScreenshotFolderImage(const std::vector<std::uint8_t>& image, std::string& folder);

// "ScreenshotSaveType.sav": tag "SST", 0, the type.
inline constexpr char kScreenshotSaveTypeFile[] = "ScreenshotSaveType.sav";
// The stored number whatever it is; false when the file is missing or broken.
bool ReadScreenshotSaveType(std::int32_t& type);
bool WriteScreenshotSaveType(std::int32_t type);
std::vector<std::uint8_t> MakeScreenshotTypeImage(std::int32_t type);
bool ParseScreenshotTypeImage(const std::vector<std::uint8_t>& image, std::int32_t& type);

}  // namespace mainwindow
