#include "data/qpa_factory_library.h"

#include <cstdint>
#include <string>

#include "base/string_util.h"
#include "data/qpa_factory.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"

namespace qpafactory {

namespace {

// A call with fewer arguments than the function takes reads the missing ones as 0 or "".
std::int32_t IntAt(const std::vector<ryn3vm::ScriptArgument>* frame, std::size_t i)
{
    return frame != nullptr && i < frame->size() ? (*frame)[i].GetInt() : 0;
}

std::string StringAt(const std::vector<ryn3vm::ScriptArgument>* frame, std::size_t i)
{
    return frame != nullptr && i < frame->size() ? (*frame)[i].GetString() : std::string();
}

ryn3vm::ScriptValue Call(int function, const std::vector<ryn3vm::ScriptArgument>* frame)
{
    using ryn3vm::ScriptValue;
    IQPAFactory* factory = GetFactory();
    switch (function) {
        case 0: {
            const std::string name = StringAt(frame, 0);
            return ScriptValue::MakeBool(factory != nullptr && factory->Exists(name.c_str()));
        }
        case 1: {
            const std::int32_t number = IntAt(frame, 0);
            const std::string path = StringAt(frame, 1);
            return ScriptValue::MakeBool(factory != nullptr && factory->Load(number, path.c_str()));
        }
        case 2:
            return ScriptValue::MakeInt(factory != nullptr ? factory->Get(IntAt(frame, 0))->GetCount() : 0);
        case 3:
        case 8: {
            const std::int32_t number = IntAt(frame, 0);
            const std::int32_t index = IntAt(frame, 1);
            common::CStringWrapper name;
            if (factory != nullptr) {
                IQPAFile* set = factory->Get(number);
                if (function == 3) {
                    set->GetName(&name, index);
                } else {
                    set->GetFoundName(&name, index);
                }
            }
            return ScriptValue::MakeString(name.GetString());
        }
        case 4:
        case 5:
        case 6: {
            const std::int32_t number = IntAt(frame, 0);
            const std::string pattern = StringAt(frame, 1);
            if (factory == nullptr) {
                return ScriptValue::MakeInt(0);
            }
            IQPAFile* set = factory->Get(number);
            const std::int32_t found = function == 4   ? set->FindContaining(pattern.c_str())
                                       : function == 5 ? set->FindStartingWith(pattern.c_str())
                                                       : set->FindEndingWith(pattern.c_str());
            return ScriptValue::MakeInt(found);
        }
        case 7:
            return ScriptValue::MakeInt(factory != nullptr ? factory->Get(IntAt(frame, 0))->GetFoundCount()
                                                           : 0);
        default:
            return ScriptValue::MakeNone();
    }
}

}  // namespace

ryn3vm::ScriptValue* QPAFactoryDispatch(ryn3vm::ScriptValue* result, int function,
                                        std::vector<ryn3vm::ScriptArgument>* frame)
{
    if (result != nullptr) {
        *result = Call(function, frame);
    }
    return result;
}

}  // namespace qpafactory
