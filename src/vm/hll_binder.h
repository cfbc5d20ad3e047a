// Binding of the program's script libraries by name: to the dispatcher of the
// component that offers the library, or to the exports of an already loaded shared
// object of that name.
#pragma once

#include <string>

#include "vm/program_image.h"

namespace hllbinder {

// Components offer their library here when they are created and withdraw it when
// they go; a name outside the engine's table (a test's, say) is accepted as well.
void RegisterDispatcher(const std::string& name, ryn3vm::HllDispatcher dispatcher);
void UnregisterDispatcher(const std::string& name);

class CHLLBinder {
public:
    explicit CHLLBinder(std::string name) : m_name(std::move(name)) {}
    virtual ~CHLLBinder() = default;

    // The dispatcher offered under exactly this name (case and length), or null.
    ryn3vm::HllDispatcher GetDispatcher() const;

private:
    std::string m_name;
};

}  // namespace hllbinder

namespace ryn3vm {

// Binds every library of the program; one notice lists every library and function
// that could not be found, and the answer is then false.
bool BindLibraries(CProgramImage& program);

}  // namespace ryn3vm
