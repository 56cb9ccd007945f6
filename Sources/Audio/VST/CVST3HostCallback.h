#pragma once
// The reference counting and interface query of a callback object the
// plug-in hands to the host (a run loop's timer or event handler): it
// answers FUnknown and `Interface`, starts with one reference (its
// creator's) and deletes itself with the last one, as a host may hold it a
// little longer than its creator.

#include <pluginterfaces/base/funknown.h>

#include <atomic>

namespace zel {

template<typename Interface> class CVST3HostCallback : public Interface {
public:
    virtual ~CVST3HostCallback() = default;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid)) {
            addRef();
            *obj = static_cast<Interface*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs_; }
    Steinberg::uint32 PLUGIN_API release() override
    {
        const Steinberg::uint32 left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<Steinberg::uint32> refs_{1};
};

} // namespace zel
