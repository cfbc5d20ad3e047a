// The info record of a CG: its kind, size, a name, margins and display scales.
#pragma once

#include <cstdint>
#include <string>

#include "base/interface.h"

class ICGInfo : public IInterface {
public:
    // One of the cgmanager::kInfo values.
    virtual int GetKind() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual int GetBitsPerPixel() = 0;
    // Zero-terminated; valid as long as the record.
    virtual const char* GetName() = 0;
    virtual int GetTopMargin() = 0;
    virtual int GetBottomMargin() = 0;
    virtual int GetLeftMargin() = 0;
    virtual int GetRightMargin() = 0;
    // Percent.
    virtual int GetScaleX() = 0;
    virtual int GetScaleY() = 0;

protected:
    ~ICGInfo() = default;
};

namespace cgmanager {

inline constexpr int kInfoPlain = 0;
inline constexpr int kInfoDCF = 1;
inline constexpr int kInfoPCF = 2;
inline constexpr int kInfoCCR = 3;

// A plain picture: its decoded size at 32 bits, its own name, no margins, full scale.
class CCGInfo : public common::SuicideRefCounter<ICGInfo> {
public:
    CCGInfo(int width, int height, int bitsPerPixel, std::string name)
        : m_width(width), m_height(height), m_bitsPerPixel(bitsPerPixel), m_name(std::move(name))
    {
    }

    int GetKind() override { return kInfoPlain; }
    int GetWidth() override { return m_width; }
    int GetHeight() override { return m_height; }
    int GetBitsPerPixel() override { return m_bitsPerPixel; }
    const char* GetName() override { return m_name.c_str(); }
    int GetTopMargin() override { return 0; }
    int GetBottomMargin() override { return 0; }
    int GetLeftMargin() override { return 0; }
    int GetRightMargin() override { return 0; }
    int GetScaleX() override { return 100; }
    int GetScaleY() override { return 100; }

protected:
    int m_width = 0;
    int m_height = 0;
    int m_bitsPerPixel = 0;
    std::string m_name;
};

// Named after its base CG.
class CDCFInfo : public CCGInfo {
public:
    using CCGInfo::CCGInfo;
    int GetKind() override { return kInfoDCF; }
};

// The full size before trimming and the four trimmed margins.
class CPCFInfo : public CCGInfo {
public:
    CPCFInfo(int width, int height, int bitsPerPixel, std::string name, int left, int top, int right,
             int bottom)
        : CCGInfo(width, height, bitsPerPixel, std::move(name)),
          m_left(left),
          m_top(top),
          m_right(right),
          m_bottom(bottom)
    {
    }

    int GetKind() override { return kInfoPCF; }
    int GetTopMargin() override { return m_top; }
    int GetBottomMargin() override { return m_bottom; }
    int GetLeftMargin() override { return m_left; }
    int GetRightMargin() override { return m_right; }

private:
    int m_left;
    int m_top;
    int m_right;
    int m_bottom;
};

// The cut's size, named after its source CG, with the display scales.
class CCCRInfo : public CCGInfo {
public:
    CCCRInfo(int width, int height, int bitsPerPixel, std::string name, int scaleX, int scaleY)
        : CCGInfo(width, height, bitsPerPixel, std::move(name)), m_scaleX(scaleX), m_scaleY(scaleY)
    {
    }

    int GetKind() override { return kInfoCCR; }
    int GetScaleX() override { return m_scaleX; }
    int GetScaleY() override { return m_scaleY; }

private:
    int m_scaleX = 100;
    int m_scaleY = 100;
};

}  // namespace cgmanager
