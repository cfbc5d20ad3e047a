// Creates the global object of every component in one fixed order and releases
// them all in exactly the reverse order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IMainSystem;
class IComponentSupplier;

namespace mainsystem {

class CComponentManager {
public:
    struct SContext {
        std::uint64_t instance = 0;
        IMainSystem* mainSystem = nullptr;
        IComponentSupplier* supplier = nullptr;
    };

    // One component: its create replaces any previous global of its own and
    // answers a success flag; its release does nothing when nothing was made.
    struct SStep {
        std::string name;
        std::function<bool(const SContext&)> create;
        std::function<void()> release;
    };

    // The engine's components.
    CComponentManager();
    // Any list of components, in creation order.
    explicit CComponentManager(std::vector<SStep> steps);
    virtual ~CComponentManager();

    // Releases everything, sets the interface provider and creates the
    // components in order; false at the first that fails (the ones made so far
    // stay until the next release).
    bool CreateAll(std::uint64_t instance, IMainSystem* mainSystem, IComponentSupplier* supplier);
    // May run at any time: releasing what was never made does nothing. Clears
    // the interface provider last.
    void DestroyAll();

    static std::vector<SStep> MakeEngineSteps();

private:
    std::vector<SStep> steps_;
};

}  // namespace mainsystem
