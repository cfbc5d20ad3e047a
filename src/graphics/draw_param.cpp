/*
 * Fills in the values of one mesh draw, copying matrices and colours into the object so that the
 * caller's float arrays need not outlive the call, while matrix lists are kept as plain pointers.
 */
#include "graphics/draw_param.h"

#include <algorithm>

namespace lumboengine {

// The identity leaves positions unchanged for draws that never set a world matrix.
CDrawParam::CDrawParam() : world_(math3d::SMatrix44::Identity()) {}

void CDrawParam::SetWorldMatrix(const float matrix[16])
{
    std::copy(matrix, matrix + 16, world_.m);
}

void CDrawParam::SetMatrixLists(IMatrixList* list, IMatrixIndexList* indices, uint8_t skinning)
{
    matrixList_ = list;
    matrixIndexList_ = indices;
    skinning_ = skinning;
}

void CDrawParam::SetColour(float r, float g, float b, float a)
{
    colour_[0] = r;
    colour_[1] = g;
    colour_[2] = b;
    colour_[3] = a;
}

void CDrawParam::SetAddColour(float r, float g, float b, float a)
{
    addColour_[0] = r;
    addColour_[1] = g;
    addColour_[2] = b;
    addColour_[3] = a;
}

void CDrawParam::SetUVScroll(float u, float v)
{
    scroll_[0] = u;
    scroll_[1] = v;
}

void CDrawParam::SetTextureFactors(float u, float v, float lappingU, float lappingV)
{
    factors_[0] = u;
    factors_[1] = v;
    factors_[2] = lappingU;
    factors_[3] = lappingV;
}

void CDrawParam::SetSpecular(float r, float g, float b, float a, float power)
{
    specular_[0] = r;
    specular_[1] = g;
    specular_[2] = b;
    specular_[3] = a;
    specularPower_ = power;
}

void CDrawParam::AddInstanceMatrix(const float matrix[16])
{
    // Each call appends one instance, so the index GetInstanceMatrix takes is the order of these
    // calls, counted from 0.
    math3d::SMatrix44 instance;
    std::copy(matrix, matrix + 16, instance.m);
    instances_.push_back(instance);
}

}  // namespace lumboengine
