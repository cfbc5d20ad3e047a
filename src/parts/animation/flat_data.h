// One loaded flat animation: header values, the main timeline and the library
// tables by name. Filled once by Parse, then shared read-only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/interface_ptr.h"
#include "base/memory.h"
#include "graphics/surface.h"
#include "parts/animation/flat_emitter_data.h"
#include "parts/animation/flat_time_line_data.h"

class IDecodeCG2;

namespace fileimage {
class CFileImageAnalyser;
}

namespace partsengine {

// Library names are looked up with every '/' outside double-byte characters
// turned into '\\'.
std::string NormalizeFlatName(const std::string& name);

struct SSurfaceRect {
    common::CInterfacePtr<ISurface> surface;
    common::CRect rect;
};

class CFlatData {
public:
    CFlatData() = default;
    CFlatData(const CFlatData&) = delete;
    CFlatData& operator=(const CFlatData&) = delete;

    // Reads a whole ".flat" file; true only when every chunk was read.
    bool Parse(const void* data, int32_t size);
    // Everything but the version and the information text.
    void Clear();

    // False for empty bytes, keeping what the name held.
    bool AddSound(const std::string& name, const std::vector<uint8_t>& bytes);

    bool HasPicture(const std::string& name) const;
    bool HasTimeLine(const std::string& name) const;
    bool HasStopMotion(const std::string& name) const;
    bool HasEmitter(const std::string& name) const;
    // An atlas rectangle's surface before a library picture of the same name.
    common::CInterfacePtr<ISurface> GetPicture(const std::string& name) const;
    bool GetAtlasRect(const std::string& name, common::CRect& rect) const;
    // A stop motion answers with its picture; outputs untouched when unknown.
    void GetPictureSize(const std::string& name, int32_t& width, int32_t& height) const;
    bool IsMipmapped(const ISurface* surface) const;
    common::CInterfacePtr<IMemory> GetSound(const std::string& name) const;
    std::shared_ptr<CFlatTimeLineData> GetTimeLine(const std::string& name) const;
    std::shared_ptr<CFlatStopMotionData> GetStopMotion(const std::string& name) const;
    std::shared_ptr<CFlatEmitterData> GetEmitter(const std::string& name) const;
    void GetPictureNames(std::vector<std::string>& names) const;
    void GetSoundNames(std::vector<std::string>& names) const;
    int32_t FindLabelFrame(const std::string& label) const;
    // Built on the first call and kept; main thread only.
    std::string GetInfoText();

    int32_t fps = 0;
    float secondsPerFrame = 0;
    int32_t viewWidth = 0, viewHeight = 0;
    float cameraDistance = 0;
    float viewWidthMetres = 0;
    float pixelsPerMetre = 0;
    float metresPerPixel = 0;
    int32_t partsWidth = 0, partsHeight = 0;
    int32_t version = 0;
    bool scrambled = false;
    std::shared_ptr<CFlatTimeLineData> mainTimeLine;
    // Ordered by name, so name lists and the information text come out the
    // same on every run.
    std::map<std::string, SSurfaceRect> atlasRects;
    std::map<std::string, common::CInterfacePtr<ISurface>> pictures;
    std::map<const ISurface*, int32_t> mipmapFlags;
    std::map<std::string, common::CInterfacePtr<IMemory>> sounds;
    std::map<std::string, std::shared_ptr<CFlatTimeLineData>> timeLines;
    std::map<std::string, std::shared_ptr<CFlatStopMotionData>> stopMotions;
    std::map<std::string, std::shared_ptr<CFlatEmitterData>> emitters;
    std::string infoText;

private:
    bool ReadHeader32(fileimage::CFileImageAnalyser& reader);
    bool ReadHeader64(fileimage::CFileImageAnalyser& reader);
    void DeriveScales();
    bool ReadLibraryList(fileimage::CFileImageAnalyser& reader);
    bool ReadLibraryItem(fileimage::CFileImageAnalyser& reader, IDecodeCG2& decoder);
    bool AddLibraryItem(int32_t type, const std::string& name, const std::vector<uint8_t>& data,
                        IDecodeCG2& decoder);
    bool ReadAtlasList(fileimage::CFileImageAnalyser& reader);
    bool ReadAtlas(fileimage::CFileImageAnalyser& reader, IDecodeCG2& decoder);
    std::shared_ptr<CFlatTimeLineData> ReadTimeLine(const uint8_t* payload, size_t size) const;
    bool IsNameTaken(const std::string& name) const;
};

}  // namespace partsengine
