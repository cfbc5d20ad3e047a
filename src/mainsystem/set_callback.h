// Objects whose destructors clean up after a run of the machine: the holder only
// keeps them alive and lets them go when the run ends.
#pragma once

#include <list>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "vm/main_system_interfaces.h"

namespace mainsystem {

class CSetCallback : public ISetCallback {
public:
    ~CSetCallback() override;
    void Add(IInterface* object) override;
    // Releases every object in the order they were added.
    void Clear();
    bool IsEmpty() const { return objects_.empty(); }

private:
    // A list, so a held pointer never moves (the locked pointer cannot).
    std::list<common::CInterfacePtr<IInterface>> objects_;
};

}  // namespace mainsystem
