// How the scene's save blocks write a vector: x, y and z as three floats.
#pragma once

#include "base/file_image.h"
#include "base/math3d.h"

namespace lumboengine {

inline void WriteVector3(fileimage::CFileImageMaker& maker, const math3d::SVector3& v)
{
    maker.WriteFloat(v.x);
    maker.WriteFloat(v.y);
    maker.WriteFloat(v.z);
}

}  // namespace lumboengine
