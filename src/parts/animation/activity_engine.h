// What the parts engine holds for activities and motions: the activity file
// source shared by both scenes' stores and the motion tables, initialised at
// the end of the engine's initialisation.
#pragma once

#include "parts/animation/activity_file_source.h"
#include "parts/animation/parts_motion.h"
#include "parts/core/gui_engine.h"

namespace partsengine {

class CActivityEngineExtension : public IGUIEngineExtension {
public:
    // Each failure shows its notice: start-up then stops.
    bool Init() override;

    CActivityFileSource& Files() { return files_; }
    CPartsMotionManager& Motions() { return motions_; }

private:
    CActivityFileSource files_;
    CPartsMotionManager motions_;
};

// Null without an engine or before the activities are installed.
CActivityEngineExtension* GetActivityEngineExtension();

// Engines made from now on hold the activity files and the motions, and
// their scenes keep activity stores.
void InstallActivities();
void UninstallActivities();

}  // namespace partsengine
