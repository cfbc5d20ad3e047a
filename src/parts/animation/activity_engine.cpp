/*
 * Connects activity support to the parts engine through two factories: one makes the extension
 * that holds the file source and the motion tables, the other makes a scene's activity store. Both
 * must be set before the engine is created. Afterwards the extension is reached only through the
 * engine that owns it.
 */
#include "parts/animation/activity_engine.h"

#include <memory>

#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "parts/animation/activity_store.h"

namespace partsengine {

namespace {

constexpr auto& kActivityInitFailed = "アクティビティエンジンの初期化に失敗しました"_sj;
constexpr auto& kMotionInitFailed = "モーションデータの初期化に失敗しました"_sj;

std::unique_ptr<IGUIEngineExtension> MakeExtension()
{
    return std::make_unique<CActivityEngineExtension>();
}

std::unique_ptr<IActivityStore> MakeStore(CGUIScene&)
{
    return std::make_unique<CActivityStore>();
}

}  // namespace

bool CActivityEngineExtension::Init()
{
    if (!files_.Init()) {
        return usernotice::Error(kActivityInitFailed);
    }
    if (!motions_.Load()) {
        return usernotice::Error(kMotionInitFailed);
    }
    return true;
}

CActivityEngineExtension* GetActivityEngineExtension()
{
    CGUIEngine* engine = GetGUIEngine();
    // The cast also gives null when the engine holds no extension or one of another type.
    return engine != nullptr ? dynamic_cast<CActivityEngineExtension*>(engine->GetExtension()) : nullptr;
}

void InstallActivities()
{
    SetGUIEngineExtensionFactory(&MakeExtension);
    SetActivityStoreFactory(&MakeStore);
}

void UninstallActivities()
{
    SetGUIEngineExtensionFactory(nullptr);
    SetActivityStoreFactory(nullptr);
}

}  // namespace partsengine
