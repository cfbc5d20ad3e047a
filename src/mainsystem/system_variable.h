// Two tables of named texts that the game's program keeps across restarts.
#pragma once

#include <map>
#include <string>

#include "base/interface.h"

// The A and B halves offer the same operations on two separate tables, so a name set in one is
// unknown to the other.
class ISystemVariable {
public:
    // Tells a missing name from one set to "", which GetA answers alike; false for a null name.
    virtual bool ExistsA(const char* name) = 0;
    // Replaces an existing value. A null value is stored as "", and a null name is ignored.
    virtual void SetA(const char* name, const char* value) = 0;
    // "" when the name is missing.
    virtual const char* GetA(const char* name) = 0;
    // Valid indexes for GetValueAtA run from 0 to this count minus one.
    virtual int GetCountA() = 0;
    // "" when the index is negative or not below the count.
    virtual const char* GetValueAtA(int index) = 0;
    // Later entries move down one index: with "a", "b" and "c" stored, removing "a" puts the value
    // of "b" at index 0. A missing or null name changes nothing.
    virtual void RemoveA(const char* name) = 0;
    virtual bool ExistsB(const char* name) = 0;
    virtual void SetB(const char* name, const char* value) = 0;
    virtual const char* GetB(const char* name) = 0;
    virtual int GetCountB() = 0;
    virtual const char* GetValueAtB(int index) = 0;
    virtual void RemoveB(const char* name) = 0;
    virtual ~ISystemVariable() = default;
};

inline constexpr common::InterfaceId IID_ISystemVariable = {
    0x1B96F63E, 0x7E8D, 0x4A68, {0xAB, 0x9B, 0x15, 0x3E, 0x59, 0x64, 0x1F, 0xE4}};

namespace mainsystem {

// Both halves forward to the same static helpers and differ only in the table they pass, so a
// change to a helper changes both.
class CSystemVariable : public ISystemVariable {
public:
    bool ExistsA(const char* name) override { return Exists(a_, name); }
    void SetA(const char* name, const char* value) override { Set(a_, name, value); }
    const char* GetA(const char* name) override { return Get(a_, name); }
    int GetCountA() override { return static_cast<int>(a_.size()); }
    const char* GetValueAtA(int index) override { return GetValueAt(a_, index); }
    void RemoveA(const char* name) override { Remove(a_, name); }
    bool ExistsB(const char* name) override { return Exists(b_, name); }
    void SetB(const char* name, const char* value) override { Set(b_, name, value); }
    const char* GetB(const char* name) override { return Get(b_, name); }
    int GetCountB() override { return static_cast<int>(b_.size()); }
    const char* GetValueAtB(int index) override { return GetValueAt(b_, index); }
    void RemoveB(const char* name) override { Remove(b_, name); }

private:
    // Ordered by name, so the enumeration stays the same while the table does.
    using Table = std::map<std::string, std::string>;

    static bool Exists(const Table& table, const char* name);
    static void Set(Table& table, const char* name, const char* value);
    static const char* Get(const Table& table, const char* name);
    static const char* GetValueAt(const Table& table, int index);
    static void Remove(Table& table, const char* name);

    // Texts returned by the getters belong to these maps; copy one before setting or removing its
    // name.
    Table a_;
    Table b_;
};

}  // namespace mainsystem
