/*
 * Connects script function numbers to handlers through a single table: the dispatch function
 * passes a call to the table, which lists Update, and that reaches the global model engine.
 */
#include "engine3d/core/pellam_model_engine_library.h"

#include "engine3d/core/engine3d_components.h"
#include "engine3d/core/pellam_model_engine.h"
#include "vm/library_table.h"

namespace pellam {

namespace modelenginelibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

ScriptValue Update(const CCallFrame&)
{
    // The component supplier hands the global out as the interface.
    auto* engine =
        dynamic_cast<CPellamModelEngine*>(static_cast<IPellamModelEngine*>(GetPellamModelEngine()));
    // The cast also gives null for an engine of another class; the script then gets true with no
    // model updated.
    return ScriptValue::MakeBool(engine == nullptr || engine->UpdateModels());
}

const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "Update", "bool Update()", &Update},
};

}  // namespace
}  // namespace modelenginelibrary

const ryn3vm::CLibraryTable& PellamModelEngineLibrary()
{
    // Built at the first call, so it is ready even when kDirect below asks for it during static
    // initialisation.
    static const ryn3vm::CLibraryTable table("PellamModelEngine", modelenginelibrary::kFunctions);
    return table;
}

ryn3vm::ScriptValue* PellamModelEngineDispatch(ryn3vm::ScriptValue* result, int function,
                                               std::vector<ryn3vm::ScriptArgument>* frame)
{
    return PellamModelEngineLibrary().Dispatch(result, function, frame);
}

namespace modelenginelibrary {
namespace {

const ryn3vm::CDirectHandlers kDirect(&PellamModelEngineDispatch, PellamModelEngineLibrary());

}  // namespace
}  // namespace modelenginelibrary

}  // namespace pellam
