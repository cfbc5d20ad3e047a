// Objects whose destructors clean up after a run of the machine: the holder only
// keeps them alive and lets them go when the run ends.
#pragma once

#include <list>

#include "base/interface.h"
#include "base/interface_ptr.h"

class ISetCallback {
public:
    // Shares the object (adds a reference).
    virtual void Add(IInterface* object) = 0;
    virtual ~ISetCallback() = default;
};

inline constexpr common::InterfaceId IID_ISetCallback = {
    0xCE3D9012, 0x0362, 0x450C, {0x8E, 0x04, 0xBC, 0x99, 0x90, 0xDD, 0x50, 0x69}};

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
