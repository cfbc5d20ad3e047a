// The CG manager and the text surfaces as the component list and the engines'
// start-up see them.
#pragma once

#include "base/interface_ptr.h"

class IQPAFile;

namespace cgmanager {

bool CreateCGManager();
void ReleaseCGManager();
// Over the picture archive; false after its own message.
bool InitCGManager(const common::CInterfacePtr<IQPAFile>& archive, bool developmentMode);

}  // namespace cgmanager

namespace textsurface {

// The text surface manager and its surface maker.
bool CreateTextSurfaceManager();
void ReleaseTextSurfaceManager();
// The text surfaces and the font list; false after its own message.
bool InitTextSurfaces();

}  // namespace textsurface
