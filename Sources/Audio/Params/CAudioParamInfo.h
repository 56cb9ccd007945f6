#pragma once
// The description record of one parameter: everything known about it apart
// from its current values. Its value layout (element size, data type, the
// two single flags) is shared with the value storage and the change record;
// component k of every element is converted by converters[k] and bounded by
// minValues[k] and maxValues[k] (the maximum may lie below the minimum).
//
// On the audio side the record is embedded in its parameter definition, filled
// once by the definition's init and read-only afterwards (any thread reads it
// without a lock). The editor side builds its own copy from a stream with
// `create` and may reload it in place; that copy is used on the main thread
// only.
//
// Invariants after a successful fill or load: converterNames, converters,
// minValues and maxValues hold elementSize entries each, stateShortNames as
// many as stateNames, and switchNames at least as many as switchValues.

#include "Audio/Params/CAudioParamLayout.h"
#include "Audio/Params/CAudioParamLayout.h"
#include "Core/CArray.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace zel {

class CAudioParamConverter;
class CAudioParamStorage;
class CInputStream;
class COutputStream;

class CAudioParamInfo : public CZelMemAllocator {
public:
    // The stream format this code reads and writes.
    static constexpr uint32_t kStreamVersion = 1;
    // Upper bound of the value ids of string and raw parameters.
    static constexpr double kMaxItemId = 8388608.0;

    // An empty record: no lists, empty strings, false flags, float data,
    // element size 0, an empty default-value storage.
    CAudioParamInfo();
    // The default-value storage first, then the lists and strings.
    ~CAudioParamInfo();
    CAudioParamInfo(const CAudioParamInfo&) = delete;
    CAudioParamInfo& operator=(const CAudioParamInfo&) = delete;

    // --- stream form (version 1)
    CError* save(COutputStream& out) const;
    // Replaces the whole record with what the stream holds. The stream is
    // read into a scratch record first, so on failure this record keeps its
    // previous contents.
    CError* load(CInputStream& in);
    // A new pooled record in `info` when it is null, then load into it. On
    // failure the record is destroyed and `info` is left null.
    static CError* create(CAudioParamInfo*& info, CInputStream& in);

    // --- filling (the definition's init, and load)
    // Resolves converterNames from the shared object into converters.
    CError* parseConverterNames();
    // Minimum and maximum of each component, each text a blank-separated list
    // in the converters' text forms.
    CError* parseMinMaxValues(const CString& minText, const CString& maxText);
    // Inline "Name|Short;..." or "@record" (local store), "@/record" (global).
    CError* parseStateNames(const CString& text);
    // Comma-separated numbers and names; any bad number drops every entry.
    void parseSwitches(const CString& valuesText, const CString& namesText);

    // --- the switch lookups of the frequency and percent converters (only
    // the first switch entry takes part)
    // True when `text` equals the first switch name exactly.
    bool findSwitchValue(const CString& text, double& value) const;
    // True when `value` lies within 0.5 % (or 0.005) of the first switch value.
    bool findSwitchName(CString& text, double value) const;

    CAudioParamStorage& getDefaultValues() { return *defaultValues_; }
    const CAudioParamStorage& getDefaultValues() const { return *defaultValues_; }

    bool isFloat() const { return dataType == ParamDataType::kFloat; }
    // The first four fields, as storages and change records take them.
    CAudioParamLayout getLayout() const { return {elementSize, dataType, singleGroup, singleElement}; }

    // --- fields, in the record's order
    int32_t elementSize = 0;
    ParamDataType dataType = ParamDataType::kFloat;
    bool singleGroup = false;
    bool singleElement = false;
    bool global = false;
    bool storable = false;
    bool persistent = false;
    CString visualName;
    CString fullName;
    CString registryName;
    CStringArray converterNames;
    CArray<CAudioParamConverter*, 4> converters; // not owned: objects of the shared tree
    CArray<double, 4> maxValues;
    CArray<double, 4> minValues;
    CStringArray stateNames;
    CStringArray stateShortNames;
    CArray<double, 4> switchValues;
    CStringArray switchNames;

private:
    // The stream into this (empty) record.
    CError* readFrom(CInputStream& in);
    // Swaps every field with `other` (used to commit a scratch load).
    void swap(CAudioParamInfo& other);

    CAudioParamStorage* defaultValues_; // owned; created with the record
};

} // namespace zel
