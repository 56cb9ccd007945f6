#pragma once
// Preset and bank records for the parameter-registry tests: their streams,
// the built-in and fixture records (compiled by zel-presets from
// tests/data/presets into ZEL_TEST_PRESETS), stored values decoded and made,
// and values damaged as a damaged file holds them.

#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioParamValueBytes.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CBuffer.h"
#include "Core/CCompressedBlock.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/PresetValueBytes.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace zel::test {

// The preset and bank streams as host state, files and the editor carry them.
template<typename Record> CBuffer recordBytes(const Record& record)
{
    CWriteSeqBuffer out;
    CError::logAndRelease(record.write(out));
    CBuffer bytes;
    out.detachData(bytes);
    return bytes;
}
inline CBuffer presetBytes(const CAudioPreset& preset)
{
    return recordBytes(preset);
}
inline CBuffer bankBytes(const CAudioPresetBank& bank)
{
    return recordBytes(bank);
}
inline std::string asString(const CBuffer& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The payload of a compressed block, read from a built-in resource or a
// file.
inline CBuffer readBlock(const std::string& name, uint32_t id)
{
    CResourceReader reader;
    CBuffer payload;
    CError* error = reader.open(CString(name.c_str()));
    if (error == nullptr)
        error = reader.readCompressedData(payload, id);
    EXPECT_EQ(error, nullptr) << name << ": " << errorText(error);
    CError::release(error);
    return payload;
}
inline std::string fixturePath(const char* name)
{
    return std::string(ZEL_TEST_PRESETS "/") + name;
}
// A fixture record compiled from tests/data/presets.
inline CBuffer readFixture(const char* name, uint32_t id)
{
    return readBlock(fixturePath(name), id);
}
inline CAudioPreset readPreset(const CBuffer& bytes)
{
    CAudioPreset preset;
    CMemoryReader in(bytes.data(), bytes.size());
    EXPECT_OK(preset.read(in));
    return preset;
}
inline void readBank(const CBuffer& bytes, CAudioPresetBank& bank)
{
    CMemoryReader in(bytes.data(), bytes.size());
    EXPECT_OK(bank.read(in));
}

// The plain value of a gain given in dB.
inline double dbGain(double decibels)
{
    return std::pow(10.0, decibels / 20.0);
}

// Element `element` of group 0 of a stored value (float, or the text of a
// string value).
inline void decodeStored(const CBuffer& bytes, ParamDataType type, CAudioParamStorage& storage)
{
    CMemoryReader in(bytes.data(), bytes.size());
    CString definition;
    storage.resetLayout({1, type, false, false});
    EXPECT_OK(in.readString(definition));
    EXPECT_OK(storage.load(in));
}
inline double storedValue(const CBuffer& bytes, int32_t element = 0)
{
    CAudioParamStorage storage;
    decodeStored(bytes, ParamDataType::kFloat, storage);
    return storage.value(0, element, 0);
}
inline std::string storedText(const CBuffer& bytes)
{
    CAudioParamStorage storage;
    decodeStored(bytes, ParamDataType::kString, storage);
    return storage.dataItems().getString(storage.itemId(0, 0)).toStdString();
}

// The stored form of a one-element float value of the definition named.
inline CBuffer floatValueBytes(const char* definition, double value)
{
    CAudioParamStorage storage;
    storage.resetLayout({1, ParamDataType::kFloat, false, false});
    CAudioParamChange change;
    change.group = CAudioParamChange::kEveryGroup;
    change.elementCount = 1;
    change.setCount = true;
    change.layout = storage.layout();
    change.values = &value;
    storage.applyChange(change);
    CBuffer bytes;
    EXPECT_OK(CAudioParamValueBytes::write(bytes, CString(definition), storage));
    return bytes;
}

// A built-in routing preset ("ZLIO:...").
inline CAudioPreset routingPreset(int index)
{
    CAudioPresetBankList list;
    const CBuffer bytes = readBlock("AppDataGlobal_routing-presets-sys", blockId("alst"));
    CMemoryReader in(bytes.data(), bytes.size());
    EXPECT_OK(list.read(in));
    return *list.bank(0)->preset(index);
}

// A value as a damaged file may hold it: the storage stream's version word
// (after the definition's name) made unknown.
inline void damageValue(CBuffer& value)
{
    ASSERT_GE(value.size(), 8);
    uint32_t nameLength = 0;
    std::memcpy(&nameLength, value.data(), 4);
    ASSERT_GE(value.size(), 8 + nameLength);
    const uint32_t badVersion = 77;
    std::memcpy(value.data() + 4 + nameLength, &badVersion, 4);
}

inline void damageValue(CAudioPresetValues& values, const CString& key)
{
    editStored(values, key, [](CBuffer& value) { damageValue(value); });
}

} // namespace zel::test
