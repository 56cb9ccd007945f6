#pragma once
// The state names of an enumerated parameter kept as a stored preset list: a
// "state-names" text "@name" names an "alst" record of the local
// application-data store, "@/name" one of the global store. The record is
// [u32 bank count][banks...]; a count of 0 means no names, otherwise the
// first bank's presets are the states in list order. Each preset's name is
// "group:Name" or "group:Name;Short" (the group is ignored; without ":" the
// whole name counts).
//
// A stored list that cannot be read is logged and the store's built-in
// default record of that name ("AppDataLocal_" or "AppDataGlobal_" followed
// by the name) is read instead; only when that fails too is the error
// returned.
//
// Main thread (the shared tree's load) and any thread that loads a record;
// no state of its own beyond the process-wide switch below.

#include "Core/CError.h"
#include "Core/CStringArray.h"

#include <functional>

namespace zel {

class CBuffer;

class CAudioParamStateList {
public:
    // How "@" references are answered: from the stores (the module), or as
    // empty lists (a tool that loads the shared tree before the lists it
    // compiles exist).
    enum class Source { kStores, kEmpty };

    // Appends the names of the list `reference` ("@name" or "@/name").
    static CError* read(const CString& reference, CStringArray& names, CStringArray& shortNames);
    // Reads the "alst" record `reference` names from its store with the same
    // fallback, handing its content to `parse`, which must change nothing
    // when it fails. `found` is false (and the result null) when neither the
    // store nor the built-in defaults hold the record; otherwise the result
    // is the error of the content that was parsed last.
    using CParser = std::function<CError*(const CBuffer& content)>;
    static CError* readRecord(const CString& reference, const CParser& parse, bool& found);
    // Appends the names of one record's content; on failure nothing is
    // appended.
    static CError* parse(const CBuffer& content, CStringArray& names, CStringArray& shortNames);
    // The state name and short name one preset name stands for.
    static void splitPresetName(const CString& presetName, CString& name, CString& shortName);

    static void setSource(Source source);
    static Source getSource();

private:
    // The built-in default record's content, or empty.
    static void readBuiltIn(const CString& resourceName, CBuffer& out);
};

} // namespace zel
