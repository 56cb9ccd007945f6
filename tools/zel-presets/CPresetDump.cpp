/*
 * Turns the payload of one record into XML text. The block identifier picks the root element and
 * with it the reader for the body; the audio classes read the bytes. Each preset is first gathered
 * into plain strings, because its hierarchy, and whether a bank can state one for all its presets,
 * is known only after the entries are read. The nodes are written from those strings, and the
 * caller's text is set only on success.
 */
#include "CPresetDump.h"

#include "CPresetDefinitions.h"
#include "CPresetSource.h"
#include "CPresetValues.h"
#include "TextJoin.h"

#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CMemoryReader.h"

#include <pugixml.hpp>

#include <cstring>
#include <sstream>
#include <vector>

namespace zel {

namespace {

// One preset entry as the source gives it.
struct Entry {
    std::string key;
    std::string definitionName;
    // True when the definition name was found among the loaded definitions; otherwise the entry is
    // written with both `undeclared` and `def`.
    bool declared = false;
    std::string plain;
    std::string raw; // hexadecimal bytes of a raw element, else empty
};

// A preset reduced to strings. An empty hierarchy means that no declared entry gave one, so the
// entries have to name their definitions themselves.
struct PresetSource {
    std::string name;
    std::string hierarchy;
    std::vector<Entry> entries;
};

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Carries the definitions and the record name through one dump. The name is built by appending in
// run, so an instance serves a single run.
class Dumper {
public:
    explicit Dumper(const CPresetDefinitions& definitions) : definitions_(definitions) {}

    CError* run(uint32_t id, const CBuffer& payload, std::string& xml)
    {
        const char* element = CPresetSource::elementOfBlock(id);
        if (element == nullptr)
            return refuse("the block's identifier names no preset record");
        CMemoryReader in(payload.data(), payload.size());
        pugi::xml_document doc;
        pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
        declaration.append_attribute("version") = "1.0";
        declaration.append_attribute("encoding") = "UTF-8";
        pugi::xml_node root = doc.append_child(element);
        // Lowest byte first: an id of 0x6B6E6261 gives the bytes 61 62 6E 6B, the text "abnk" that
        // the source compiler compares this attribute with.
        for (int i = 0; i < 4; ++i)
            record_ += char((id >> (8 * i)) & 0xFF);
        root.append_attribute("record") = record_.c_str();

        CError* error = nullptr;
        if (std::strcmp(element, "string") == 0)
            error = dumpString(in, root);
        else if (std::strcmp(element, "list") == 0)
            error = dumpList(in, root);
        else if (std::strcmp(element, "bank") == 0)
            error = dumpBank(in, root);
        else
            error = dumpPreset(in, root);
        if (error != nullptr)
            return error;
        // Leftover bytes have no place in the XML, so writing the record without them would lose
        // them silently.
        if (in.getRemaining() != 0)
            return refuse(std::to_string(in.getRemaining()) + " bytes follow the record");
        std::ostringstream out;
        doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
        xml = out.str();
        return nullptr;
    }

private:
    CError* refuse(const std::string& reason) const
    {
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CPresetDump_dump_Inexpressible The record cannot be written as a source: %1.",
                           CString::fromUtf8(reason));
    }

    CError* dumpString(CInputStream& in, pugi::xml_node root) const
    {
        CString text;
        if (CError* e = in.readString(text))
            return CError::add(e, ZEL_HERE);
        root.append_attribute("value") = text.toStdString().c_str();
        return nullptr;
    }

    CError* dumpList(CInputStream& in, pugi::xml_node root) const
    {
        CAudioPresetBankList list;
        if (CError* e = list.read(in))
            return CError::add(e, ZEL_HERE);
        for (int32_t b = 0; b < list.count(); ++b)
            if (CError* e = writeBank(*list.bank(b), root.append_child("bank")))
                return e;
        return nullptr;
    }

    CError* dumpBank(CInputStream& in, pugi::xml_node root) const
    {
        CAudioPresetBank bank;
        if (CError* e = bank.read(in))
            return CError::add(e, ZEL_HERE);
        return writeBank(bank, root);
    }

    CError* dumpPreset(CInputStream& in, pugi::xml_node root) const
    {
        CAudioPreset preset;
        if (CError* e = preset.read(in))
            return CError::add(e, ZEL_HERE);
        PresetSource source;
        if (CError* e = readPreset(preset, source))
            return e;
        writePreset(source, root, /*withHierarchy=*/true);
        return nullptr;
    }

    // A bank names the hierarchy when all its presets share one.
    CError* writeBank(const CAudioPresetBank& bank, pugi::xml_node node) const
    {
        // All presets are read before a node is written, since the bank's hierarchy attribute
        // depends on every one of them.
        std::vector<PresetSource> presets(size_t(bank.count()));
        for (int32_t p = 0; p < bank.count(); ++p)
            if (CError* e = readPreset(*bank.preset(p), presets[size_t(p)]))
                return e;
        // Starts false for a bank without presets or whose first preset has no hierarchy. Two
        // presets under "a.b" share it and the bank names it once; with "a.b" and "a.c" each
        // preset names its own.
        bool shared = !presets.empty() && !presets[0].hierarchy.empty();
        for (const PresetSource& p : presets)
            shared = shared && p.hierarchy == presets[0].hierarchy;
        node.append_attribute("name") = bank.name.toStdString().c_str();
        if (shared)
            node.append_attribute("hierarchy") = presets[0].hierarchy.c_str();
        for (const PresetSource& p : presets)
            writePreset(p, node.append_child("preset"), !shared);
        return nullptr;
    }

    void writePreset(const PresetSource& preset, pugi::xml_node node, bool withHierarchy) const
    {
        node.append_attribute("name") = preset.name.c_str();
        if (withHierarchy && !preset.hierarchy.empty())
            node.append_attribute("hierarchy") = preset.hierarchy.c_str();
        for (const Entry& e : preset.entries) {
            pugi::xml_node value = node.append_child("value");
            value.append_attribute("key") = e.key.c_str();
            if (!e.declared)
                value.append_attribute("undeclared") = "true";
            // `def` is left out only where the compiler would arrive at the same name itself:
            // hierarchy "audio.modMain" and key "bypass-enable" give
            // "audio.modMain.bypass-enable", so an entry with that definition needs none. An
            // undeclared entry always carries it, as the compiler demands.
            if (!e.declared || e.definitionName != preset.hierarchy + "." + e.key)
                value.append_attribute("def") = e.definitionName.c_str();
            // The raw text is empty unless the value is a single raw element that holds bytes, so
            // exactly one of the two attributes is written.
            if (!e.raw.empty())
                value.append_attribute("raw") = e.raw.c_str();
            else
                value.append_attribute("plain") = e.plain.c_str();
        }
    }

    CError* readPreset(const CAudioPreset& preset, PresetSource& out) const
    {
        out.name = preset.name.toStdString();
        for (const CAudioPresetValues::CEntry stored : preset.values) {
            Entry entry;
            entry.key = stored.key().toStdString();
            if (CError* e = readEntry(stored, entry))
                return CError::add(e, ZEL_HERE, CString::fromUtf8(out.name + ": " + entry.key));
            // The first declared entry whose definition name ends in "." and its key decides;
            // later entries that do not fit get a `def`. For "audio.modMain.bypass-enable" with
            // key "bypass-enable" the length is 27 - 13 - 1 = 13, which leaves "audio.modMain".
            if (out.hierarchy.empty() && entry.declared && endsWith(entry.definitionName, "." + entry.key))
                out.hierarchy = entry.definitionName.substr(0, entry.definitionName.size() - entry.key.size() - 1);
            out.entries.push_back(std::move(entry));
        }
        return nullptr;
    }

    // The definition's name and the storage as plain text; a parameter the
    // product does not declare must hold floats of one component.
    CError* readEntry(const CAudioPresetValues::CEntry& bytes, Entry& entry) const
    {
        // The stored bytes begin with the definition's full name. It is read first because the
        // definition found under it supplies the layout that the values are loaded with.
        CMemoryReader in(bytes.data(), bytes.size());
        CString name;
        if (CError* e = in.readString(name))
            return CError::add(e, ZEL_HERE);
        entry.definitionName = name.toStdString();
        const CAudioParamDef* definition = definitions_.find(name);
        entry.declared = definition != nullptr;
        CAudioParamStorage values;
        values.resetLayout(definition != nullptr ? definition->getInfo().getLayout()
                                                 : CAudioParamLayout{1, ParamDataType::kFloat, false, false});
        if (CError* e = values.load(in))
            return CError::add(e, ZEL_HERE);
        if (in.getRemaining() != 0)
            return refuse(joinText("the value of '", entry.key, "' has trailing bytes"));
        // formatRaw turns down other layouts and empty raw buffers without touching the text, and
        // the plain form is then tried.
        if (CPresetValues::formatRaw(values, entry.raw))
            return nullptr;
        std::string reason;
        if (!CPresetValues::formatPlain(values, entry.plain, reason))
            return refuse(joinText("the value of '", entry.key, "': ", reason));
        return nullptr;
    }

    // Held by reference, so the definitions must outlive the dumper.
    const CPresetDefinitions& definitions_;
    std::string record_;
};

} // namespace

CError* CPresetDump::dump(uint32_t id, const CBuffer& payload, const CPresetDefinitions& definitions, std::string& xml)
{
    Dumper dumper(definitions);
    if (CError* error = dumper.run(id, payload, xml))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

} // namespace zel
