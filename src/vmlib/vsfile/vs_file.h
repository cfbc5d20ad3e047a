// A sequential value file in the save folder: tagged bools, ints, floats and
// strings written one after another and read back in the same order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/file_image.h"

namespace vsfile {

inline constexpr char kSignature[] = "VSF";
inline constexpr std::uint8_t kTagBool = 0;
inline constexpr std::uint8_t kTagInt = 1;
inline constexpr std::uint8_t kTagFloat = 2;
inline constexpr std::uint8_t kTagString = 3;

class CVSFile {
public:
    CVSFile() = default;
    CVSFile(const CVSFile&) = delete;
    CVSFile& operator=(const CVSFile&) = delete;
    // Ends the current file; values that cannot be stored are reported.
    virtual ~CVSFile();

    bool BeginWrite(const std::string& name);
    bool BeginRead(const std::string& name);
    // Stores a written file; a failed store keeps everything for a retry.
    bool End();

    bool WriteBool(std::int32_t value);
    bool WriteInt(std::int32_t value);
    bool WriteFloat(float value);
    bool WriteString(const std::string& value);

    // The output changes only on success; a wrong tag is consumed all the same.
    bool ReadBool(std::int32_t& value);
    bool ReadInt(std::int32_t& value);
    bool ReadFloat(float& value);
    bool ReadString(std::string& value);

    bool IsWriting() const { return writing_; }
    bool IsReading() const { return reading_; }

    // Whether the bytes begin with the signature and version 0.
    static bool HasHeader(const std::vector<std::uint8_t>& bytes);

private:
    bool TakeTag(std::uint8_t tag);

    std::unique_ptr<fileimage::CFileImageMaker> writer_;
    std::vector<std::uint8_t> buffer_;
    std::unique_ptr<fileimage::CFileImageAnalyser> reader_;
    bool writing_ = false;
    bool reading_ = false;
    std::string name_;
};

bool CreateVSFile();
void DestroyVSFile();
CVSFile* GetVSFile();

}  // namespace vsfile
