// One world of parts: its layers and registry, the messages its parts leave
// for the program and its activity definitions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "parts/core/gui_controller_stack.h"
#include "parts/core/gui_message_list.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CGUIComponent;
class CGUIScene;
class CPartsServices;

// A scene's activity definitions as its save data holds them.
class IActivityStore {
public:
    virtual ~IActivityStore() = default;
    virtual bool Save(fileimage::CFileImageMaker& maker) const = 0;
    // Rebuilds each activity against the scene's parts, read already.
    virtual bool Load(fileimage::CFileImageAnalyser& analyser, CGUIScene& scene) = 0;
};

// Installed by the activities; without one a scene keeps no activities, and
// a save that holds some does not load.
using ActivityStoreFactory = std::unique_ptr<IActivityStore> (*)(CGUIScene& scene);
void SetActivityStoreFactory(ActivityStoreFactory factory);

// A home for 3-D layer plug-ins (see IDrawD3DPluginManager) that no scene or
// part has had before; never 0. Main thread only.
uint64_t NewLayerHome();

class CGUIScene {
public:
    explicit CGUIScene(CPartsServices* services = nullptr);
    virtual ~CGUIScene();
    CGUIScene(const CGUIScene&) = delete;
    CGUIScene& operator=(const CGUIScene&) = delete;

    CGUIControllerStack& Stack() { return stack_; }
    const CGUIControllerStack& Stack() const { return stack_; }
    CGUIMessageList& Messages() { return messages_; }
    IActivityStore& Activities() { return *activities_; }

    // Made on demand; empty for numbers below 1.
    std::shared_ptr<CGUIComponent> GetComponent(int32_t number) { return stack_.GetComponent(number); }
    std::shared_ptr<CGUIComponent> GetComponentUnlessLocked(int32_t number);
    std::shared_ptr<CGUIComponent> FindComponent(int32_t number) const
    {
        return stack_.FindComponent(number);
    }
    bool HasComponent(int32_t number) const;
    void ForEachComponent(const std::function<void(CGUIComponent&)>& f) const;
    void SetModelValues(int32_t number, int32_t a, int32_t b);
    // -1 without a component; none is made.
    int32_t GetModelValueA(int32_t number) const;
    std::string DumpMessages(bool longForm) const { return messages_.Dump(longForm); }
    // The home the 3-D engine names this scene by, its own for its whole life.
    uint64_t GetLayerHome() const { return layerHome_; }

    // The layers, both message lists and the activities.
    bool Save(fileimage::CFileImageMaker& maker, const PartsSaveFilter& keep) const;
    // Meant for a fresh scene: a failure leaves it half read.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
    bool SavePart(int32_t number, fileimage::CFileImageMaker& maker);
    // The number's part, made when missing, reads itself; false below 1.
    bool LoadPart(int32_t number, int32_t version, fileimage::CFileImageAnalyser& analyser);

private:
    const uint64_t layerHome_ = NewLayerHome();
    CGUIMessageList messages_;
    std::unique_ptr<IActivityStore> activities_;
    CGUIControllerStack stack_;
};

// The current frame reduced to a width and written as a QNT picture; a game
// path, under the base folder.
bool CaptureScreenToFile(const std::string& fileName, int32_t width);
// The height a capture of that width keeps the screen's proportions with;
// false when the screen has no size.
bool CaptureHeight(int32_t screenWidth, int32_t screenHeight, int32_t width, int32_t& height);
// A relative name with no ".." part, so a capture stays under the base folder.
bool IsGameRelativeName(const std::string& name);

}  // namespace partsengine
