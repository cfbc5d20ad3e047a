#include "mainsystem/set_callback.h"

namespace mainsystem {

CSetCallback::~CSetCallback()
{
    Clear();
}

void CSetCallback::Add(IInterface* object)
{
    if (object == nullptr) {
        return;
    }
    objects_.emplace_back(common::CInterfacePtr<IInterface>::Share(object));
}

void CSetCallback::Clear()
{
    // Taken out first: a destructor that registers another object must not
    // change the list being walked.
    std::list<common::CInterfacePtr<IInterface>> objects;
    objects.swap(objects_);
    for (auto& object : objects) {
        object.Reset();
    }
}

}  // namespace mainsystem
