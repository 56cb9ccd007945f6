// libFuzzer target for the readers of stored parameter values, presets and
// banks: the formats of users' preset and bank files, host sessions and
// editor messages. The first input byte picks the reader, the rest is its
// data:
//   0: data list
//   1: value storage; the next byte gives the layout (bits 0-2: element size
//      - 1, bits 3-4: data type, bits 5 and 6: the single flags)
//   2: change record (then written, read again, applied and merged)
//   3: preset
//   4: bank
//   5: "alst" list of banks
//   6, 7, 8: a zlib block "aprs", "abnk" or "alst"; every entry of every
//      preset read from it is decoded (stream string, then a storage with the
//      layout of its header) and the preset goes through the routing check
//   9: parameter description record (its converter names resolve in a shared
//      tree holding the product's converters under "audio.paramcvt"; the
//      defaults it reads go through every converter operation), and the
//      same bytes as a stored list of state names
// A record that reads must write back to bytes that read again to the same
// bytes. Every reader must return a result or an error record, never touch
// memory outside its buffers, and leave nothing allocated.

#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterRatio.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamChangeList.h"
#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStateList.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CBuffer.h"
#include "Core/CClassRegistry.h"
#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

#include <cstdint>
#include <utility>
#include <vector>

using namespace zel;

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// Reads a record; when it reads, writes it, reads the bytes into a fresh
// record and checks that it writes the same bytes again.
template<typename Record, typename Read, typename Write>
void roundTrip(const std::vector<uint8_t>& bytes, Read read, Write write)
{
    CMemoryReader in(bytes.data(), uint32_t(bytes.size()));
    Record first;
    if (CError* error = read(first, in)) {
        CError::release(error);
        return;
    }
    CWriteSeqBuffer out1, out2;
    check(write(first, out1) == nullptr);
    CBuffer written1, written2;
    out1.detachData(written1);
    CMemoryReader again(written1.data(), written1.size());
    Record second;
    check(read(second, again) == nullptr);
    check(write(second, out2) == nullptr);
    out2.detachData(written2);
    check(written1 == written2);
}

struct LayoutStorage : CAudioParamStorage {
    static CAudioParamLayout layout;
    LayoutStorage() { resetLayout(layout); }
};
CAudioParamLayout LayoutStorage::layout;

void fuzzStorage(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return;
    const uint8_t b = bytes[0];
    LayoutStorage::layout = {(b & 7) + 1, ParamDataType((b >> 3) & 3), (b & 0x20) != 0, (b & 0x40) != 0};
    const std::vector<uint8_t> rest(bytes.begin() + 1, bytes.end());
    roundTrip<LayoutStorage>(
        rest, [](LayoutStorage& s, CInputStream& in) { return s.load(in); },
        [](const LayoutStorage& s, COutputStream& out) { return s.save(out); });
}

void fuzzChange(const std::vector<uint8_t>& bytes)
{
    CMemoryReader in(bytes.data(), uint32_t(bytes.size()));
    CAudioParamChange change;
    CAudioParamStorage::CValues values;
    CAudioParamData items;
    if (CError* error = CAudioParamStorage::readChange(in, change, values, items, nullptr)) {
        CError::release(error);
        return;
    }
    CWriteSeqBuffer out;
    check(CAudioParamStorage::writeChange(change, out) == nullptr);
    CBuffer written;
    out.detachData(written);
    CMemoryReader again(written.data(), written.size());
    CAudioParamChange reread;
    CAudioParamStorage::CValues rereadValues;
    CAudioParamData rereadItems;
    check(CAudioParamStorage::readChange(again, reread, rereadValues, rereadItems, nullptr) == nullptr);

    // Applied to a storage of its layout, directly and through a node that
    // absorbs the record once more.
    CAudioParamStorage storage;
    storage.resetLayout(change.layout);
    storage.applyChange(change);
    CAudioParamChangeList list;
    CAudioParamChangeList::CNode* node = list.add(nullptr, change);
    node->merge(reread);
    list.mergeLast(nullptr, change);
    storage.applyChange(node->change);
}

// Decodes one entry value as a parameter writes it.
void decodeEntry(const CBuffer& value)
{
    CMemoryReader in(value.data(), value.size());
    CString definition;
    if (CError* error = in.readString(definition)) {
        CError::release(error);
        return;
    }
    int64_t start = 0;
    uint32_t header[3] = {};
    CError* error = in.getPosition(start);
    for (uint32_t& field : header)
        if (error == nullptr)
            error = in.readU32(field);
    if (error == nullptr)
        error = in.setPosition(start);
    if (error == nullptr) {
        CAudioParamStorage storage;
        storage.resetLayout({int32_t(header[1]), ParamDataType(header[2]), false, false});
        error = storage.load(in);
    }
    CError::release(error);
}

void decodePreset(const CAudioPreset& preset)
{
    for (const CAudioPresetValues::CEntry entry : preset.values)
        decodeEntry(CBuffer(entry.data(), entry.size()));
    for (int flags = 0; flags < 4; ++flags)
        CAudioPreset::checkRouting(preset.values, (flags & 1) != 0, (flags & 2) != 0);
}

void decodeBank(const CAudioPresetBank& bank)
{
    for (int32_t i = 0; i < bank.count(); ++i)
        decodePreset(*bank.preset(i));
}

void fuzzBlock(const std::vector<uint8_t>& bytes, int kind)
{
    static const uint32_t kIds[] = {blockId("aprs"), blockId("abnk"), blockId("alst")};
    CMemoryReader block(bytes.data(), uint32_t(bytes.size()));
    CBuffer payload;
    if (CError* error = block.readCompressedData(payload, kIds[kind])) {
        CError::release(error);
        return;
    }
    CMemoryReader in(payload.data(), payload.size());
    CError* error = nullptr;
    if (kind == 0) {
        CAudioPreset preset;
        if ((error = preset.read(in)) == nullptr)
            decodePreset(preset);
    } else if (kind == 1) {
        CAudioPresetBank bank;
        if ((error = bank.read(in)) == nullptr)
            decodeBank(bank);
    } else {
        CAudioPresetBankList list;
        if ((error = list.read(in)) == nullptr)
            for (int32_t i = 0; i < list.count(); ++i)
                decodeBank(*list.bank(i));
    }
    CError::release(error);
}

// The shared object with the product's converters, built once.
void makeConverterTree()
{
    static const CCreatorRecord kConverters[] = {
        {"audio:cvt-bw", &CAudioParamConverterBW::create, &CObject::bindClass},
        {"audio:cvt-enum", &CAudioParamConverterEnum::create, &CAudioParamConverterEnum::bindClass},
        {"audio:cvt-freq", &CAudioParamConverterFreq::create, &CObject::bindClass},
        {"audio:cvt-gain", &CAudioParamConverterGain::create, &CObject::bindClass},
        {"audio:cvt-percent", &CAudioParamConverterPercent::create, &CObject::bindClass},
        {"audio:cvt-ratio", &CAudioParamConverterRatio::create, &CObject::bindClass},
        {"audio:cvt-real", &CAudioParamConverterReal::create, &CObject::bindClass},
        {"audio:cvt-text", &CAudioParamConverterText::create, &CObject::bindClass},
        {"audio:cvt-time", &CAudioParamConverterTime::create, &CObject::bindClass},
        {"", nullptr, nullptr},
    };
    struct Converter {
        const char* tag;
        const char* name;
        std::vector<std::pair<const char*, const char*>> attrs;
    };
    const Converter converters[] = {
        {"audio:cvt-gain", "gain", {{"decimals", "1"}, {"label", "dB"}}},
        {"audio:cvt-freq", "freq", {{"label", "Hz"}}},
        {"audio:cvt-bw", "bw", {}},
        {"audio:cvt-ratio", "ratio", {{"decimals", "2"}}},
        {"audio:cvt-text", "text", {}},
        {"audio:cvt-real", "real", {{"decimals", "2"}}},
        {"audio:cvt-percent", "percent", {}},
        {"audio:cvt-time", "time", {{"scale", "0.001"}}},
        {"audio:cvt-enum", "enum", {}},
        {"audio:cvt-enum", "enum-enable", {{"is-boolean", "true"}, {"state-names", "Off;On"}}},
    };
    check(CClassRegistry::instance().registerCreators(kConverters) == nullptr);
    CObject* shared = CObject::createPlain();
    shared->makeRoot(nullptr);
    CObject::setSharedObject(shared);
    CObject* audio = nullptr;
    CObject* folder = nullptr;
    check(shared->addChild(&audio, CString("core:object"), CString("audio"), false) == nullptr);
    check(audio->addChild(&folder, CString("core:object"), CString("paramcvt"), false) == nullptr);
    for (const Converter& c : converters) {
        CObject* made = nullptr;
        check(folder->addChild(&made, CString(c.tag), CString(c.name), false) == nullptr);
        CAttrMap attrs;
        for (const auto& [key, text] : c.attrs)
            attrs.get(key).setText(text);
        made->setPendingAttributes(&attrs);
        check(made->init() == nullptr && made->postInit() == nullptr && made->initChilds() == nullptr);
    }
}

// Every converter operation on the values a record holds, over its ranges.
void convertDefaults(const CAudioParamInfo& info)
{
    const CAudioParamStorage& defaults = info.getDefaultValues();
    const int32_t elements = defaults.groupCount() > 0 ? defaults.elementCount(0) : 0;
    for (int32_t e = 0; e < elements && e < 4; ++e) {
        for (int32_t k = 0; k < info.elementSize && k < 4; ++k) {
            CAudioParamConverter* converter = info.converters[k];
            const double value = defaults.value(0, e, k);
            for (ParamTextMode mode :
                 {ParamTextMode::kNormal, ParamTextMode::kShort, ParamTextMode::kCompact, ParamTextMode::kPrecise}) {
                const CString text = converter->valueToText(info, k, &defaults.dataItems(), mode, value);
                bool accepted = false;
                converter->textToValue(info, k, text, &accepted);
                converter->textToValueUnclamped(info, k, text, &accepted);
            }
            const double norm = converter->plainToNorm(info, k, value);
            converter->normToPlain(info, k, norm);
            converter->displayToNorm(info, k, converter->normToDisplay(info, k, norm));
        }
    }
}

void fuzzParamInfo(const std::vector<uint8_t>& bytes)
{
    static const bool built = (makeConverterTree(), true);
    (void)built;
    roundTrip<CAudioParamInfo>(
        bytes, [](CAudioParamInfo& r, CInputStream& in) { return r.load(in); },
        [](const CAudioParamInfo& r, COutputStream& out) { return r.save(out); });

    CMemoryReader in(bytes.data(), uint32_t(bytes.size()));
    CAudioParamInfo* created = nullptr;
    if (CError* error = CAudioParamInfo::create(created, in)) {
        check(created == nullptr);
        CError::release(error);
    } else {
        convertDefaults(*created);
        delete created;
    }

    CStringArray names, shortNames;
    CError::release(CAudioParamStateList::parse(CBuffer(bytes.data(), uint32_t(bytes.size())), names, shortNames));
    check(names.count() == shortNames.count());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size); // exact size
    switch (data[0] % 10) {
    case 0:
        roundTrip<CAudioParamData>(
            bytes, [](CAudioParamData& d, CInputStream& in) { return d.load(in); },
            [](const CAudioParamData& d, COutputStream& out) { return d.save(out); });
        break;
    case 1:
        fuzzStorage(bytes);
        break;
    case 2:
        fuzzChange(bytes);
        break;
    case 3:
        roundTrip<CAudioPreset>(
            bytes, [](CAudioPreset& p, CInputStream& in) { return p.read(in); },
            [](const CAudioPreset& p, COutputStream& out) { return p.write(out); });
        break;
    case 4:
        roundTrip<CAudioPresetBank>(
            bytes, [](CAudioPresetBank& b, CInputStream& in) { return b.read(in); },
            [](const CAudioPresetBank& b, COutputStream& out) { return b.write(out); });
        break;
    case 5:
        roundTrip<CAudioPresetBankList>(
            bytes, [](CAudioPresetBankList& l, CInputStream& in) { return l.read(in); },
            [](const CAudioPresetBankList& l, COutputStream& out) { return l.write(out); });
        break;
    case 9:
        fuzzParamInfo(bytes);
        break;
    default:
        fuzzBlock(bytes, data[0] % 10 - 6);
        break;
    }
    return 0;
}
