// The program's global page with every global made, as a started game has it.
#pragma once

#include "vm/global_page.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/variable.h"

namespace fuzzharness {

inline bool MakeGlobalPage(ryn3vm::CPageTable& table, const ryn3vm::CProgramImage& image)
{
    const int n = table.CreateGlobalPage();
    table.SetGlobalPageNumber(n);
    ryn3vm::CGlobalPage* page = table.GetGlobalPage(n);
    page->AttachDeclarations(ryn3vm::CDeclarations(&image.GetGlobals()));
    bool made = ryn3vm::InitVariables(page->GetBlock(), page->GetDeclarations(), table);
    for (int i = 0; made && i < image.GetGlobalCount(); ++i) {
        made = ryn3vm::InitVariable(page->GetSlots() + i, image.GetGlobal(i)->type, table, false);
    }
    return made;
}

}  // namespace fuzzharness
