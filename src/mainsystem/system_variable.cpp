/*
 * Each helper works on whichever table the caller passes and accepts a null name. Reads hand out
 * pointers into the stored text, so a pointer ends when its entry is changed or removed.
 */
#include "mainsystem/system_variable.h"

#include <iterator>

namespace mainsystem {

bool CSystemVariable::Exists(const Table& table, const char* name)
{
    return name != nullptr && table.count(name) != 0;
}

void CSystemVariable::Set(Table& table, const char* name, const char* value)
{
    if (name == nullptr) {
        return;
    }
    // A null value still creates the entry, so Exists then answers true although Get returns "".
    table[name] = value != nullptr ? value : "";
}

const char* CSystemVariable::Get(const Table& table, const char* name)
{
    if (name == nullptr) {
        return "";
    }
    const auto found = table.find(name);
    return found != table.end() ? found->second.c_str() : "";
}

const char* CSystemVariable::GetValueAt(const Table& table, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) {
        return "";
    }
    // A map has no random access: index 5 walks five entries from the start.
    return std::next(table.begin(), index)->second.c_str();
}

void CSystemVariable::Remove(Table& table, const char* name)
{
    if (name != nullptr) {
        table.erase(name);
    }
}

}  // namespace mainsystem
