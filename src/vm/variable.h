// Variables held in 32-bit slots, made, released and copied by their declared type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/memory.h"
#include "vm/program_image.h"

namespace ryn3vm {

class CObjType;
class CPageTable;

// A row of declarations: the program's globals, or a function's or struct's variables.
class CDeclarations {
public:
    CDeclarations() = default;
    explicit CDeclarations(const std::vector<VariableDesc>* variables)
        : m_variables(variables != nullptr ? variables->data() : nullptr),
          m_count(variables != nullptr ? static_cast<int>(variables->size()) : 0),
          m_attached(variables != nullptr)
    {
    }
    explicit CDeclarations(const VariableList* variables)
        : m_variables(variables != nullptr ? variables->data() : nullptr),
          m_count(variables != nullptr ? static_cast<int>(variables->size()) : 0),
          m_attached(variables != nullptr)
    {
    }
    explicit CDeclarations(const std::vector<GlobalDesc>* globals)
        : m_globals(globals),
          m_count(globals != nullptr ? static_cast<int>(globals->size()) : 0),
          m_attached(globals != nullptr)
    {
    }

    // A row of no variables may have nothing to point at, and is attached all the same.
    bool IsAttached() const { return m_attached; }
    // Kept at attachment: the rows are asked on every call and every release.
    int GetCount() const { return m_count; }
    // Null past the end.
    const CObjType* GetType(int index) const
    {
        if (index < 0 || index >= m_count) {
            return nullptr;
        }
        return m_variables != nullptr ? &m_variables[index].type : &(*m_globals)[index].type;
    }
    // Null past the end.
    const char* GetName(int index) const;

private:
    const VariableDesc* m_variables = nullptr;
    const std::vector<GlobalDesc>* m_globals = nullptr;
    int m_count = 0;
    bool m_attached = false;
};

// Makes a fresh value of `type` in the slots.
bool InitVariable(std::int32_t* slots, const CObjType& type, CPageTable& table, bool runConstructor);
// One slot per declaration, each initialised; value-holding pages are left at -1.
bool InitVariables(memory::CFastMemory& block, const CDeclarations& declarations, CPageTable& table);
// Releases the page the variable holds; the slot keeps its number.
bool ReleaseVariable(std::int32_t* slots, const CObjType& type, CPageTable& table);
// Releases a row from the last declaration to the first.
bool ReleaseVariables(memory::CFastMemory& block, const CDeclarations& declarations, CPageTable& table);
// Assigns by value into the destination's own pages; references are rebound with counting.
bool CopyVariable(std::int32_t* destination, const std::int32_t* source, const CObjType& type,
                  CPageTable& table);

// After a heap load: the page numbers and slot indices that the variable holds name
// pages of the right kind and slots inside them. `available` is the number of slots
// from `slots` to the end of the row.
bool CheckLoadedVariable(const std::int32_t* slots, int available, const CObjType& type, CPageTable& table);
// True when CheckLoadedVariable accepts whatever the type's slots hold (numbers,
// flags, enums), given room for them: a loaded block of such values needs no walk.
bool IsAnyLoadedValueValid(const CObjType& type);
bool CheckLoadedVariables(const memory::CFastMemory& block, const CDeclarations& declarations,
                          CPageTable& table);

// Whether a declaration row fits in a block: every variable's slots lie inside it.
bool RowFits(const memory::CFastMemory& block, const CDeclarations& declarations);

}  // namespace ryn3vm
