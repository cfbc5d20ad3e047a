/*
 * Turns a saved parts tree into a flat list of SPartNode by letting the parts engine load it into
 * a temporary scene and copying out of each component what the viewer shows. PreparePartsLoader
 * sets up the process-wide services for this and belongs before the first ReadPartsTree. The nodes
 * hold copies, so they outlive the scene they came from.
 */
#include "dptools/parts/parts_tree.h"

#include <algorithm>

#include "base/file.h"
#include "base/file_image.h"
#include "data/qpa_factory.h"
#include "graphics/surface_factory.h"
#include "images/cg_components.h"
#include "images/cg_manager.h"
#include "images/decode_cg.h"
#include "parts/controls/gui_control_view.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_model.h"
#include "parts/core/gui_scene.h"
#include "parts/core/gui_view.h"
#include "parts/sprites/ll_parts.h"

namespace dptools {
namespace {

constexpr std::int32_t kPictureArchiveNumber = 2;
constexpr char kPictureArchiveSuffix[] = "CG.qpa";

}  // namespace

bool PreparePartsLoader(const std::string& codePath, std::string& error)
{
    // Set only after the last step has succeeded: a failed call runs the whole set-up again next
    // time, a later call after success returns at once.
    static bool prepared = false;
    if (prepared) {
        return true;
    }
    surfacefactory::CreateSurfaceFactory();
    qpafactory::CreateFactory();
    if (!decodecg::CreateDecodeCG() || !cgmanager::CreateCGManager()) {
        error = "the picture services cannot be made";
        return false;
    }
    auto archive = qpafactory::OpenArchive(kPictureArchiveNumber, codePath, kPictureArchiveSuffix);
    if (!cgmanager::InitCGManager(archive, false)) {
        error = "the game's pictures cannot be opened";
        return false;
    }
    // The tools serve games in development mode, whose parts keep their comments.
    partsengine::SetPartsDevelopmentMode(true);
    partsengine::InstallLLPartsFactory();
    partsengine::InstallControlViews();
    prepared = true;
    return true;
}

bool ReadPartsTree(const std::vector<std::uint8_t>& image, std::vector<SPartNode>& parts, std::string& error)
{
    parts.clear();
    fileimage::CFileImageAnalyser in(image);
    std::int32_t version = 0;
    // Both ends of the version range are accepted; the check comes first because the loader is
    // told which version's layout to read.
    if (!in.ReadInt(version) || version < partsengine::kPartsOldestSaveVersion ||
        version > partsengine::kPartsSaveVersion) {
        error = "the tree's version is not one this viewer reads";
        return false;
    }
    // Declared before the scene so that it is destroyed after it.
    partsengine::CGUIEngine engine;
    std::unique_ptr<partsengine::CGUIScene> scene = engine.MakeScene();
    if (!scene->Load(version, in)) {
        error = "the parts engine could not read the tree";
        return false;
    }
    scene->Stack().Registry().ForEachComponent([&parts](partsengine::CGUIComponent& part) {
        const partsengine::CGUIModel& model = part.Model();
        SPartNode node;
        node.number = part.GetNumber();
        node.parent = model.parentNumber;
        const partsengine::CGUIView* view = part.GetView();
        // A component without a view is kept in the list, with type -1 and an empty type name.
        node.type = view != nullptr ? view->GetViewType() : -1;
        node.typeName = view != nullptr ? partsengine::GetPartsTypeName(node.type) : std::string();
        node.x = model.posX;
        node.y = model.posY;
        node.z = model.z;
        node.shown = model.shown;
        node.alpha = model.alpha;
        node.comment = model.comment;
        node.children = model.children;
        parts.push_back(std::move(node));
    });
    // CPartsWindow::ShowTree compares two lists position by position, so it depends on this order
    // being the same from one read to the next.
    std::sort(parts.begin(), parts.end(),
              [](const SPartNode& a, const SPartNode& b) { return a.number < b.number; });
    return true;
}

}  // namespace dptools
