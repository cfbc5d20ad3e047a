/*
 * Gathers the tables of the engine's script libraries in one list, prints that list in two forms
 * and looks up a library in it by name. EngineLibraryTables is the single source: the other three
 * functions call it anew and walk it in order, so a library added there reaches them all. The
 * tables come by reference from each library's accessor, and nothing here creates or frees one.
 */
#include "libindex/library_index.h"

#include "base/string_util.h"
#include "data/adv_engine_library.h"
#include "data/ex_writer_library.h"
#include "data/hobbin_adv_log_list_library.h"
#include "data/main_ex_file_library.h"
#include "data/qpa_factory_library.h"
#include "debugtools/output_log_library.h"
#include "debugtools/wendle_log_viewer_library.h"
#include "engine3d/core/pellam_model_engine_library.h"
#include "engine3d/library/lumboengine_library.h"
#include "graphics/sprite_engine_library.h"
#include "images/cg_manager_library.h"
#include "images/text_surface_manager_library.h"
#include "mainsystem/input_string_library.h"
#include "mainsystem/ozrel_input_engine_library.h"
#include "mainsystem/system_service_library.h"
#include "parts/library/partsengine_library.h"
#include "sound/tamber_sound_engine_library.h"
#include "vm/library_table.h"
#include "vmlib/builtin/array_library.h"
#include "vmlib/builtin/delegate_library.h"
#include "vmlib/builtin/float_library.h"
#include "vmlib/builtin/hash_map_library.h"
#include "vmlib/builtin/int_library.h"
#include "vmlib/builtin/string_library.h"
#include "vmlib/commonsystemdata/common_system_data_library.h"
#include "vmlib/httpdownloader/http_downloader_library.h"
#include "vmlib/math/math_library.h"
#include "vmlib/msgskip/msg_skip_library.h"
#include "vmlib/oslibs/clipboard_library.h"
#include "vmlib/oslibs/file_dialog_library.h"
#include "vmlib/oslibs/file_operation_library.h"
#include "vmlib/oslibs/install_info_library.h"
#include "vmlib/passregister/pass_register_library.h"
#include "vmlib/state/system_library.h"
#include "vmlib/textfile/text_file_library.h"
#include "vmlib/vsfile/vs_file_library.h"

namespace libindex {

// Builds a new vector of non-owning pointers on each call. The tables must outlive that vector,
// since FindLibrary returns one of the pointers after its own vector is gone. The order here is
// also the order of the index sections and assembler blocks, so moving an entry changes both
// outputs.
std::vector<const ryn3vm::CLibraryTable*> EngineLibraryTables()
{
    return {
        &ryn3vm::SystemLibrary(),
        &ryn3vm::Ryn3VMLibrary(),
        &vmlib::IntLibrary(),
        &vmlib::FloatLibrary(),
        &vmlib::StringLibrary(),
        &math::MathLibrary(),
        &vmlib::ArrayLibrary(),
        &vmlib::DelegateLibrary(),
        &vmlib::HashMapLibrary(),
        &textfile::TextFileLibrary(),
        &vsfile::VSFileLibrary(),
        &passregister::PassRegisterLibrary(),
        &msgskip::MsgSkipLibrary(),
        &commonsystemdata::CommonSystemDataLibrary(),
        &systemservice::SystemServiceLibrary(),
        &httpdownloader::HTTPDownloaderLibrary(),
        &fileoperation::FileOperationLibrary(),
        &filedialog::FileDialogLibrary(),
        &clipboard::ClipboardLibrary(),
        &installinfo::InstallInfoLibrary(),
        &MainEXFile::MainEXFileLibrary(),
        &qpafactory::QPAFactoryLibrary(),
        &exfile::EXWriterLibrary(),
        &advengine::ADVEngineLibrary(),
        &advengine::HobbinADVLogListLibrary(),
        &dplogviewer::OutputLogLibrary(),
        &wendle::WendleLogViewerLibrary(),
        &cgmanager::CGManagerLibrary(),
        &textsurface::TextSurfaceManagerLibrary(),
        &tamber::TamberSoundEngineLibrary(),
        &vosket::VosketSpriteEngineLibrary(),
        &partsengine::PartsEngineLibrary(),
        &pellam::PellamModelEngineLibrary(),
        &lumboengine::LumboEngineLibrary(),
        &ozrel::OzrelInputEngineLibrary(),
        &inputstring::InputStringLibrary(),
    };
}

std::string AssemblerBlocks()
{
    std::string text;
    for (const ryn3vm::CLibraryTable* table : EngineLibraryTables()) {
        text += table->AssemblerBlock();
        text += "\n";
    }
    return text;
}

// Walks the list in order, so the first table would win if two had the same name.
const ryn3vm::CLibraryTable* FindLibrary(const std::string& name)
{
    for (const ryn3vm::CLibraryTable* table : EngineLibraryTables()) {
        if (name == table->Name()) {
            return table;
        }
    }
    return nullptr;
}

std::string IndexMarkdown()
{
    // This text is part of the generated index, so after a change here the stored file has to be
    // made again to stay current.
    std::string text =
        "# Script libraries\n\n"
        "Made by `libindex` from the libraries' own tables; `tests/tools` checks that this\n"
        "file is current. A function's number is its place in the library's declaration\n"
        "inside the compiled program; the names are the engine's own.\n";
    for (const ryn3vm::CLibraryTable* table : EngineLibraryTables()) {
        text += common::Format("\n## %s\n\n| no. | declaration |\n|---|---|\n", table->Name());
        // Numbers may have gaps, so the loop has no fixed end and asks for 0, 1, 2 and so on. This
        // also sorts the rows by number, whatever the order of Functions().
        for (int number = 0;; ++number) {
            const ryn3vm::SLibraryFunction* entry = table->Find(number);
            if (entry == nullptr) {
                // A number without a function is either a gap or the end. With functions 0, 1 and
                // 3, number 2 is skipped because 3 is still to come; at 4 nothing is higher and
                // the loop stops. A table without functions stops at 0 and leaves just its
                // heading.
                bool later = false;
                for (const ryn3vm::SLibraryFunction& other : table->Functions()) {
                    later = later || other.number > number;
                }
                if (!later) {
                    break;
                }
                continue;
            }
            // The backquotes keep Markdown from reading characters such as * in a declaration as
            // formatting.
            text += common::Format("| %d | `%s` |\n", number, entry->declaration);
        }
    }
    return text;
}

}  // namespace libindex
