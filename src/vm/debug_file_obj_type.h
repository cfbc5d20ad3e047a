// The debugger's view of a type descriptor, shared with the debug-information file.
#pragma once

#include <string>

class IDebugFileObjType {
public:
    virtual int GetTypeCode() const = 0;
    // The struct, delegate or enum name for the codes that name one, else empty.
    virtual std::string GetName() const = 0;
    virtual int GetElementCount() const = 0;
    // Null when n is not below the element count.
    virtual const IDebugFileObjType* GetElement(int n) const = 0;
    virtual ~IDebugFileObjType() = default;
};
