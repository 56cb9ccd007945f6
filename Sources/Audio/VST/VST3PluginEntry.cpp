#include "Audio/VST/VST3PluginEntry.h"

#include "Audio/VST/PluginFactory.h"
#include "Core/CObject.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace zel::vst3 {

namespace {

constexpr Steinberg::int32 kAnyNumberOfInstances = 0x7FFFFFFF;
constexpr const char* kAudioEffectCategory = "Audio Module Class";
constexpr const char* kSdkVersionText = "VST 3.6.5";
constexpr uint32_t kClassIdTextLength = 36;

int hexDigitValue(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

bool isSeparatorPosition(uint32_t i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

// An identity text as 8-bit characters (wider ones cut to their low byte),
// cut to the record's field with its terminating zero.
void copyNarrow(const CString& text, Steinberg::char8* out, size_t capacity)
{
    const CString narrow = text.narrowCopy();
    const size_t n = std::min<size_t>(narrow.length(), capacity - 1);
    std::memcpy(out, narrow.c_str(), n);
    out[n] = 0;
}

void copyAttr(CObject* project, const char* attr, Steinberg::char8* out, size_t capacity)
{
    copyNarrow(project->getAttrString(CString(attr)), out, capacity);
}

// The factory of this module: the global forgets it when the host's last
// reference goes.
class CModuleFactory;
std::mutex gFactoryMutex;
CModuleFactory* gFactory = nullptr;

class CModuleFactory final : public Steinberg::CPluginFactory {
public:
    using CPluginFactory::CPluginFactory;
    ~CModuleFactory() override
    {
        std::lock_guard<std::mutex> lock(gFactoryMutex);
        if (gFactory == this)
            gFactory = nullptr;
    }
};

} // namespace

bool parseClassId(const CString& text, Steinberg::TUID id)
{
    if (text.length() < kClassIdTextLength)
        return false;
    Steinberg::TUID bytes;
    uint32_t digit = 0;
    for (uint32_t i = 0; i < kClassIdTextLength; ++i) {
        if (isSeparatorPosition(i))
            continue;
        const int value = hexDigitValue(text.at(i));
        if (value < 0)
            return false;
        auto& byte = reinterpret_cast<uint8_t&>(bytes[digit / 2]);
        byte = (digit % 2 == 0) ? uint8_t(value << 4) : uint8_t(byte | value);
        ++digit;
    }
    std::memcpy(id, bytes, sizeof(Steinberg::TUID));
    return true;
}

void fillFactoryInfo(CObject* project, Steinberg::PFactoryInfo& info)
{
    info = Steinberg::PFactoryInfo();
    copyAttr(project, "app-vendor", info.vendor, sizeof info.vendor);
    copyAttr(project, "app-vendor-url", info.url, sizeof info.url);
    copyAttr(project, "app-vendor-email", info.email, sizeof info.email);
    info.flags = Steinberg::PFactoryInfo::kUnicode;
}

bool fillClassInfo(CObject* project, Steinberg::PClassInfo2& info)
{
    info = Steinberg::PClassInfo2();
    if (!parseClassId(project->getAttrString(CString("plugin-uuid")), info.cid))
        return false;
    info.cardinality = kAnyNumberOfInstances;
    copyNarrow(CString(kAudioEffectCategory), info.category, sizeof info.category);
    copyAttr(project, "app-name", info.name, sizeof info.name);
    info.classFlags = 0;
    copyAttr(project, "plugin-category-vst3", info.subCategories, sizeof info.subCategories);
    // An empty vendor: the factory's applies.
    copyAttr(project, "app-version", info.version, sizeof info.version);
    copyNarrow(CString(kSdkVersionText), info.sdkVersion, sizeof info.sdkVersion);
    return true;
}

Steinberg::IPluginFactory* getPluginFactory(CObject* project, CreateEffectFunction create)
{
    {
        // A factory whose last reference is being released is still listed
        // until its destructor takes the mutex: it is not handed out again.
        std::lock_guard<std::mutex> lock(gFactoryMutex);
        if (gFactory != nullptr && gFactory->tryAddRef())
            return gFactory;
    }
    if (project == nullptr || create == nullptr)
        return nullptr;
    Steinberg::PClassInfo2 classInfo;
    if (!fillClassInfo(project, classInfo))
        return nullptr;
    Steinberg::PFactoryInfo factoryInfo;
    fillFactoryInfo(project, factoryInfo);
    auto* factory = new CModuleFactory(factoryInfo);
    factory->registerClass(&classInfo, create, nullptr);
    CModuleFactory* kept = nullptr;
    {
        std::lock_guard<std::mutex> lock(gFactoryMutex);
        if (gFactory == nullptr || !gFactory->tryAddRef())
            gFactory = factory; // none, or the listed one is being destroyed
        kept = gFactory; // else another thread was quicker: keep its factory
    }
    if (kept != factory)
        factory->release(); // outside the lock: its destructor takes it
    return kept;
}

Steinberg::IPluginFactory* getModulePluginFactory(CreateEffectFunction create)
{
    CObject* shared = CObject::getSharedObject();
    CObject* project = shared != nullptr ? shared->findObject(CString("project")) : nullptr;
    return getPluginFactory(project, create);
}

} // namespace zel::vst3
