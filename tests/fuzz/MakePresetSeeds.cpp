// Writes the seed corpus of the preset fuzz target into a folder: valid
// inputs of every reader, made by our own writers (see PresetFuzzer.cpp for
// the layout), and damaged records that the readers once took for good ones.

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CBuffer.h"
#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CWriteSeqBuffer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace zel;

namespace {

bool ok = true;
std::string folder;

// Writes one seed: the reader byte, then what `write` puts into a stream.
template<typename Write>
void seed(const std::string& name, uint8_t reader, Write write, const std::vector<uint8_t>& prefix = {})
{
    CWriteSeqBuffer out;
    if (CError* error = write(out)) {
        CError::logAndRelease(error);
        ok = false;
        return;
    }
    CBuffer bytes;
    out.detachData(bytes);
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (f == nullptr) {
        ok = false;
        return;
    }
    bool written = std::fputc(reader, f) != EOF &&
        (prefix.empty() || std::fwrite(prefix.data(), 1, prefix.size(), f) == prefix.size()) &&
        std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && written && ok;
}

// The same record once more as a zlib block.
template<typename Write> void blockSeed(const std::string& name, uint8_t reader, const char (&id)[5], Write write)
{
    CWriteSeqBuffer inner;
    CError* error = write(inner);
    CBuffer payload;
    inner.detachData(payload);
    if (error != nullptr) {
        CError::logAndRelease(error);
        ok = false;
        return;
    }
    seed(name, reader, [&](COutputStream& out) { return out.writeCompressedData(payload, blockId(id)); });
}

void change(CAudioParamStorage& s, int32_t group, int32_t first, std::vector<double> values,
            const CAudioParamData* items)
{
    CAudioParamChange c;
    c.layout = s.layout();
    c.group = group;
    c.firstElement = first;
    c.elementCount = int32_t(values.size()) / c.layout.elementSize;
    c.values = values.data();
    c.items = items;
    s.applyChange(c);
}

// A parameter's stored value: its definition's name, then its storage.
CBuffer parameterValue(const char* definition, const CAudioParamStorage& storage)
{
    CWriteSeqBuffer out;
    CError* error = out.writeString(definition);
    if (error == nullptr)
        error = storage.save(out);
    CError::logAndRelease(error);
    CBuffer bytes;
    out.detachData(bytes);
    return bytes;
}

CBuffer floatValue(const char* definition, std::vector<double> values)
{
    CAudioParamStorage s;
    s.resetLayout({1, ParamDataType::kFloat, false, false});
    change(s, 0, 0, values, nullptr);
    return parameterValue(definition, s);
}

void fillPreset(CAudioPreset& p, const char* name, bool routing)
{
    p.name = name;
    p.values.set(CString("bypass-enable"), floatValue("audio.modMain.bypass-enable", {0.0}));
    p.values.set(CString("out-gain"), floatValue("audio.modMain.out-gain", {1.0, 0.5}));
    CAudioParamStorage text;
    text.resetLayout({1, ParamDataType::kString, false, false});
    CAudioParamData items;
    change(text, 0, 0, {double(items.addString("Main")), double(items.addString("Side"))}, &items);
    p.values.set(CString("io-params.group-names"), parameterValue("audio.modMain.io-params.group-names", text));
    if (routing) {
        p.values.set(CString("ms-pairs"), floatValue("audio.modMain.io-params.ms-pairs", {0, 1}));
        p.values.set(CString("sidechain"), floatValue("audio.modMain.io-params.sidechain", {1, 0}));
        p.values.set(CString("sidechain-mute"), floatValue("audio.modMain.io-params.sidechain-mute", {0, 0}));
    }
}

void fillBank(CAudioPresetBank& bank, const char* name)
{
    bank.name = name;
    fillPreset(*bank.addPreset(), "v03a:Default", false);
    fillPreset(*bank.addPreset(), "v03a:Routed", true);
    bank.addPreset()->name = "v03a:Empty";
}

void dataSeeds()
{
    CAudioParamData data;
    data.addString(" ");
    data.addString("text");
    data.addEmptyRaw();
    CBuffer inlineBytes(64), ownBlock(65);
    data.addRaw(inlineBytes);
    data.addRaw(ownBlock);
    data.releaseItem(2);
    seed("data-list", 0, [&](COutputStream& out) { return data.save(out); });
}

void storageSeeds()
{
    // Layout bytes: element size - 1, data type << 3, single flags << 5.
    CAudioParamStorage floats;
    floats.resetLayout({2, ParamDataType::kFloat, true, false});
    change(floats, 0, 0, {1, 2, 3, 4}, nullptr);
    change(floats, 2, 1, {5, 6}, nullptr);
    seed("storage-float", 1, [&](COutputStream& out) { return floats.save(out); }, {0x21});

    CAudioParamStorage strings;
    strings.resetLayout({1, ParamDataType::kString, false, false});
    CAudioParamData items;
    change(strings, 1, 0, {double(items.addString("a")), double(items.addString("bc"))}, &items);
    seed("storage-string", 1, [&](COutputStream& out) { return strings.save(out); }, {0x08});

    CAudioParamStorage raws;
    raws.resetLayout({1, ParamDataType::kRaw, false, true});
    CBuffer blob(70);
    change(raws, 0, 0, {double(items.addRaw(blob))}, &items);
    seed("storage-raw", 1, [&](COutputStream& out) { return raws.save(out); }, {0x50});
}

void changeSeeds()
{
    const double values[] = {0.5, 1.5, 2.5, 3.5};
    CAudioParamChange c;
    c.layout = {2, ParamDataType::kFloat, false, false};
    c.group = 1;
    c.firstElement = 1;
    c.elementCount = 2;
    c.setCount = true;
    c.values = values;
    seed("change-float", 2, [&](COutputStream& out) { return CAudioParamStorage::writeChange(c, out); });

    CAudioParamData items;
    const double ids[] = {double(items.addString("x")), double(items.addString("yz"))};
    CAudioParamChange s;
    s.layout = {1, ParamDataType::kString, false, false};
    s.group = CAudioParamChange::kEveryGroup;
    s.elementCount = 2;
    s.values = ids;
    s.items = &items;
    seed("change-string", 2, [&](COutputStream& out) { return CAudioParamStorage::writeChange(s, out); });
}

void presetSeeds()
{
    CAudioPreset preset;
    fillPreset(preset, "v03a:Routed", true);
    auto writePreset = [&](COutputStream& out) { return preset.write(out); };
    seed("preset", 3, writePreset);
    blockSeed("block-aprs", 6, "aprs", writePreset);

    CAudioPresetBank bank;
    fillBank(bank, "Bank");
    auto writeBank = [&](COutputStream& out) { return bank.write(out); };
    seed("bank", 4, writeBank);
    blockSeed("block-abnk", 7, "abnk", writeBank);

    CAudioPresetBankList list;
    fillBank(*list.addBank(), "");
    fillBank(*list.addBank(), "second");
    auto writeList = [&](COutputStream& out) { return list.write(out); };
    seed("alst", 5, writeList);
    blockSeed("block-alst", 8, "alst", writeList);

    // The preset manager's files: a preset file, a bank file of three
    // presets, banks of a compatible and of a foreign id.
    CAudioPreset warm;
    fillPreset(warm, "v03a:Warm", false);
    blockSeed("file-preset", 6, "aprs", [&](COutputStream& out) { return warm.write(out); });
    CAudioPresetBank mine;
    fillBank(mine, "Mine");
    blockSeed("file-bank", 7, "abnk", [&](COutputStream& out) { return mine.write(out); });
    for (const char* id : {"zdr1", "xx"}) {
        CAudioPresetBank single;
        single.name = "Single";
        fillPreset(*single.addPreset(), (std::string(id) + ":One").c_str(), false);
        blockSeed((std::string("file-bank-") + id).c_str(), 7, "abnk",
                  [&](COutputStream& out) { return single.write(out); });
    }
}

// A description record of two components (gain and frequency) with states
// and switches, and a stored list of state names.
void paramInfoSeeds()
{
    CAudioParamInfo info;
    info.elementSize = 2;
    info.storable = info.global = true;
    info.visualName = "Band";
    info.fullName = "audio.modMain.modZDR33.band";
    for (const char* name : {"shared::audio.paramcvt.gain", "shared::audio.paramcvt.freq"})
        info.converterNames.add(CString(name));
    info.minValues.add(0.5);
    info.maxValues.add(2.0);
    info.minValues.add(20.0);
    info.maxValues.add(20000.0);
    info.stateNames.add(CString("Lo-shelf"));
    info.stateShortNames.add(CString("Lo-shlf"));
    info.switchValues.add(20.0);
    info.switchNames.add(CString("Off"));
    info.getDefaultValues().resetLayout(info.getLayout());
    change(info.getDefaultValues(), 0, 0, {1.0, 126.0, 1.5, 4900.0}, nullptr);
    seed("param-info", 9, [&](COutputStream& out) { return info.save(out); });

    CAudioPresetBankList list;
    CAudioPresetBank* bank = list.addBank();
    for (const char* name : {"ZLMT:Very Hard", "ZLFN:Tube 2;Tb2", "Plain"})
        bank->addPreset()->name = name;
    seed("state-list", 9, [&](COutputStream& out) { return list.write(out); });
}

// A stream string of the bytes as they are, valid UTF-8 or not.
CError* rawString(COutputStream& out, const char* bytes)
{
    const uint32_t n = uint32_t(std::strlen(bytes));
    CError* error = out.writeU32(n);
    return error != nullptr ? error : out.write(bytes, int32_t(n));
}

// A preset whose entries have these keys and empty values.
CError* rawPreset(COutputStream& out, const char* name, std::vector<const char*> keys)
{
    CError* error = rawString(out, name);
    error = error ? error : out.writeU32(uint32_t(keys.size()));
    for (const char* key : keys) {
        error = error ? error : rawString(out, key);
        error = error ? error : out.writeU32(0);
    }
    return error;
}

// Regression cases: records holding text that is no UTF-8, which the readers
// once took in and wrote back as other bytes: keys out of their order, two
// keys merged into one, a text that came back empty. Each is refused now.
void regressionSeeds()
{
    // A lone surrogate (ED 2E 39 read as U+DBB9) dropped on writing moves
    // its key before the other.
    seed("regression-surrogate-reorders-keys", 3, [](COutputStream& out) {
        return rawPreset(out, "b1.\xC3\x9F"
                              "b",
                         {"k\xC3\xBF", "k\xED\x2E\x39\xC3\xA9"});
    });
    seed("regression-keys-merge", 3,
         [](COutputStream& out) { return rawPreset(out, "v03a:P", {"a", "a\xED\xA0\x80"}); });
    seed("regression-above-u10ffff-in-bank", 4, [](COutputStream& out) {
        CError* error = rawString(out, "Bank");
        error = error ? error : out.writeU32(1);
        return error ? error : rawPreset(out, "v03a:P", {"kb", "k\xF4\x90\x80\x80"
                                                              "a"});
    });
    seed("regression-surrogate-in-list", 5, [](COutputStream& out) {
        CError* error = out.writeU32(1);
        error = error ? error : rawString(out, "");
        error = error ? error : out.writeU32(1);
        return error ? error : rawPreset(out, "v03a:P", {"kb", "k\xED\xBF\xBF"
                                                              "a"});
    });
    // A blank and a surrogate: written as one blank, which reads as empty.
    seed("regression-surrogate-in-text", 0, [](COutputStream& out) {
        CError* error = out.writeU32(1);
        error = error ? error : out.writeU32(1);
        error = error ? error : out.writeU32(1);
        return error ? error : rawString(out, " \xED\xA0\x80");
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: zel-fuzz-preset-seeds FOLDER\n", stderr);
        return 2;
    }
    folder = argv[1];
    dataSeeds();
    storageSeeds();
    changeSeeds();
    presetSeeds();
    paramInfoSeeds();
    regressionSeeds();
    if (!ok) {
        std::fputs("zel-fuzz-preset-seeds: cannot write the seeds\n", stderr);
        return 1;
    }
    return 0;
}
