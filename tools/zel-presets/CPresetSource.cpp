/*
 * Compiles the XML source of one record into its payload bytes. The root element selects a record
 * kind, whose writer checks attributes and children, fills the matching audio object from the
 * nodes and lets that object serialize itself. Hierarchy and remap rules travel down from bank to
 * preset in a Scope; each value then finds its definition through them and is encoded by
 * CPresetValues. The first problem ends the run with an error that carries the source name and
 * line, and the payload is filled only when the whole record was accepted.
 */
#include "CPresetSource.h"

#include "CPresetDefinitions.h"
#include "CPresetValues.h"
#include "TextJoin.h"

#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetBank.h"
#include "Audio/Params/CAudioPresetBankList.h"
#include "Core/CCompressedBlock.h"
#include "Core/CWriteSeqBuffer.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace zel {

namespace {

enum class Record { kBank, kList, kPreset, kString };

// Ties a root element name to its block identifier and to the writer that run chooses. Both
// directions search the same table: the compiler by element, the dump by identifier.
struct RecordKind {
    Record record;
    const char* element;
    uint32_t blockId;
};

constexpr RecordKind kKinds[] = {
    {Record::kBank, "bank", blockId("abnk")},
    {Record::kList, "list", blockId("alst")},
    {Record::kPreset, "preset", blockId("aprs")},
    {Record::kString, "string", blockId("dstr")},
};

// The identifier's four bytes as text, lowest byte first: 0x72747364 gives "dstr".
std::string blockName(uint32_t id)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += char((id >> (8 * i)) & 0xFF);
    return s;
}

// What a bank hands down to its presets.
struct Scope {
    std::string hierarchy;
    // Pairs of a prefix and its replacement, in the order written; resolve tries them in that
    // order, so the order decides between rules that both fit.
    std::vector<std::pair<std::string, std::string>> remap;
};

// One compilation of one source. The text, its name and the definitions are held by reference and
// must outlive the parser. Apart from the line table, which the constructor fills, the methods
// share no changing state.
class Parser {
public:
    Parser(const std::string& xml, const std::string& source, const CPresetDefinitions& definitions)
        : xml_(xml), source_(source), definitions_(definitions)
    {
        // The offset at which each line begins, in ascending order as the binary search in lineOf
        // requires. The text "a\nbc\n" gives 0, 2 and 5.
        lineStarts_.push_back(0);
        for (size_t i = 0; i < xml.size(); ++i)
            if (xml[i] == '\n')
                lineStarts_.push_back(i + 1);
    }

    CError* run(uint32_t& id, CBuffer& payload)
    {
        pugi::xml_document doc;
        // Attribute texts stay as written: no whitespace folding.
        const unsigned options = pugi::parse_default & ~pugi::parse_wconv_attribute;
        // load_buffer parses a copy, so xml_ stays as given, and the offsets that pugixml reports
        // can be turned into lines of it.
        const pugi::xml_parse_result result = doc.load_buffer(xml_.data(), xml_.size(), options, pugi::encoding_utf8);
        if (!result)
            return fail(lineOf(result.offset), std::string("malformed XML: ") + result.description());
        const pugi::xml_node root = doc.document_element();
        if (!root)
            return fail(1, "no root element");
        const RecordKind* kind = nullptr;
        for (const RecordKind& k : kKinds)
            if (std::strcmp(root.name(), k.element) == 0)
                kind = &k;
        if (kind == nullptr)
            return fail(lineOf(root),
                        joinText("the root element <", root.name(), "> is none of <bank>, <list>, <preset>, <string>"));
        // A missing attribute reads as an empty text, which matches no identifier, so leaving
        // `record` out is refused here too.
        const std::string record = root.attribute("record").value();
        if (record != blockName(kind->blockId))
            return fail(lineOf(root),
                        joinText("<", kind->element, "> needs record=\"", blockName(kind->blockId), "\""));
        // Set before the body is compiled: after a later error the caller's id may already hold
        // this value, while the payload has not been touched.
        id = kind->blockId;

        CWriteSeqBuffer out;
        CError* error = nullptr;
        switch (kind->record) {
        case Record::kBank:
            error = writeBank(root, out);
            break;
        case Record::kList:
            error = writeList(root, out);
            break;
        case Record::kPreset:
            error = writePreset(root, out);
            break;
        case Record::kString:
            error = writeString(root, out);
            break;
        }
        if (error != nullptr)
            return error;
        // The only place that hands bytes to the caller; the error returns above drop whatever was
        // written so far.
        out.detachData(payload);
        return nullptr;
    }

private:
    uint32_t lineOf(ptrdiff_t offset) const
    {
        if (offset < 0)
            return 1;
        auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), size_t(offset));
        return uint32_t(it - lineStarts_.begin());
    }
    uint32_t lineOf(const pugi::xml_node& node) const { return lineOf(node.offset_debug()); }
    // The line of a text node's first visible character.
    uint32_t lineOfText(const pugi::xml_node& node) const
    {
        // A text node starts right after the preceding tag, so its offset may lie on an earlier
        // line than the words themselves. The cast keeps bytes above 127 valid as arguments for
        // isspace.
        ptrdiff_t offset = node.offset_debug();
        while (offset >= 0 && size_t(offset) < xml_.size() &&
               std::isspace(static_cast<unsigned char>(xml_[size_t(offset)])))
            ++offset;
        return lineOf(offset);
    }

    CError* fail(uint32_t line, const std::string& reason) const
    {
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_CPresetSource_compile_Refused %1:%2: %3",
                           CString::fromUtf8(source_), CString::fromInt(int32_t(line)), CString::fromUtf8(reason));
    }
    // For errors raised while serializing, which belong to no line; only the source name is added.
    CError* failWrite(CError* error) const { return CError::add(error, ZEL_HERE, CString::fromUtf8(source_)); }

    // Every attribute is one of `allowed`, and none is given twice.
    CError* checkAttributes(const pugi::xml_node& node, std::initializer_list<const char*> allowed) const
    {
        // pugixml keeps repeated attributes and a lookup by name returns the first, so without
        // this check a second one would be ignored without a word.
        std::set<std::string> seen;
        for (const pugi::xml_attribute a : node.attributes()) {
            if (!seen.insert(a.name()).second)
                return fail(lineOf(node), joinText("duplicate attribute '", a.name(), "'"));
            if (std::none_of(allowed.begin(), allowed.end(),
                             [&](const char* n) { return std::strcmp(n, a.name()) == 0; }))
                return fail(lineOf(node), joinText("unknown attribute '", a.name(), "' on <", node.name(), ">"));
        }
        return nullptr;
    }

    // The element children, all named `childName` (an empty name allows none).
    CError* children(const pugi::xml_node& node, const char* childName, std::vector<pugi::xml_node>& out) const
    {
        for (const pugi::xml_node child : node.children()) {
            // Whitespace between elements does not end up here: the default parse options drop
            // text nodes made of nothing else, so indentation is no error.
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
                return fail(lineOfText(child), "text content is not allowed");
            if (child.type() != pugi::node_element)
                continue;
            if (std::strcmp(child.name(), childName) != 0)
                return fail(lineOf(child), joinText("<", child.name(), "> is not allowed in <", node.name(), ">"));
            out.push_back(child);
        }
        return nullptr;
    }

    // The node's own hierarchy and remap over those handed down.
    CError* scopeOf(const pugi::xml_node& node, const Scope& outer, Scope& scope) const
    {
        // Starts as a copy of the outer scope, so an attribute that is absent keeps what was
        // handed down.
        scope = outer;
        // Tests whether the attribute is there, not whether it has content: hierarchy="" clears an
        // inherited one, and the keys below then need `def`.
        if (const pugi::xml_attribute h = node.attribute("hierarchy"))
            scope.hierarchy = h.value();
        const pugi::xml_attribute r = node.attribute("remap");
        if (!r)
            return nullptr;
        // A node's own remap replaces the inherited rules instead of adding to them, so remap=""
        // switches them off.
        scope.remap.clear();
        CStringArray pieces;
        CString::fromUtf8(r.value()).split(' ', pieces, /*skipEmpty=*/true, /*clear=*/true);
        for (const CString& piece : pieces) {
            CStringArray parts;
            piece.split('=', parts, /*skipEmpty=*/true, /*clear=*/true);
            // Empty parts are skipped by the split, so "plugin=" yields one part and is refused; a
            // rule cannot rename a prefix to nothing.
            if (parts.count() != 2)
                return fail(lineOf(node), joinText("invalid remap '", r.value(), "' (pairs from=to)"));
            scope.remap.emplace_back(parts[0].toStdString(), parts[1].toStdString());
        }
        return nullptr;
    }

    CError* writeString(const pugi::xml_node& node, COutputStream& out) const
    {
        if (CError* e = checkAttributes(node, {"record", "value"}))
            return e;
        std::vector<pugi::xml_node> none;
        // No element has an empty name, so any child element is refused and the vector stays
        // empty.
        if (CError* e = children(node, "", none))
            return e;
        // Only the presence counts: value="" is accepted and stores an empty text.
        if (!node.attribute("value"))
            return fail(lineOf(node), "<string> needs value");
        if (CError* e = out.writeString(CString::fromUtf8(node.attribute("value").value())))
            return failWrite(e);
        return nullptr;
    }

    CError* writeList(const pugi::xml_node& node, COutputStream& out) const
    {
        if (CError* e = checkAttributes(node, {"record"}))
            return e;
        std::vector<pugi::xml_node> banks;
        if (CError* e = children(node, "bank", banks))
            return e;
        CAudioPresetBankList list;
        // A list has no hierarchy or remap of its own, so each bank starts from an empty scope.
        // The list is serialized only after all its banks have been read.
        for (const pugi::xml_node& b : banks)
            if (CError* e = readBank(b, Scope(), *list.addBank()))
                return e;
        if (CError* e = list.write(out))
            return failWrite(e);
        return nullptr;
    }

    CError* writeBank(const pugi::xml_node& node, COutputStream& out) const
    {
        CAudioPresetBank bank;
        if (CError* e = readBank(node, Scope(), bank))
            return e;
        if (CError* e = bank.write(out))
            return failWrite(e);
        return nullptr;
    }

    CError* writePreset(const pugi::xml_node& node, COutputStream& out) const
    {
        CAudioPreset preset;
        // readPreset leaves the preset's attributes unchecked, because the allowed set depends on
        // the caller: `record` belongs to a root preset, while readBank refuses it on a nested
        // one.
        if (CError* e = checkAttributes(node, {"record", "name", "hierarchy", "remap"}))
            return e;
        if (CError* e = readPreset(node, Scope(), preset))
            return e;
        if (CError* e = preset.write(out))
            return failWrite(e);
        return nullptr;
    }

    CError* readBank(const pugi::xml_node& node, const Scope& outer, CAudioPresetBank& bank) const
    {
        // `record` is allowed only on the document's root; a bank inside a list must not carry it.
        const bool isRoot = node.parent().type() == pugi::node_document;
        if (CError* e = isRoot ? checkAttributes(node, {"record", "name", "hierarchy", "remap"})
                               : checkAttributes(node, {"name", "hierarchy", "remap"}))
            return e;
        Scope scope;
        if (CError* e = scopeOf(node, outer, scope))
            return e;
        std::vector<pugi::xml_node> presets;
        if (CError* e = children(node, "preset", presets))
            return e;
        bank.name = CString::fromUtf8(node.attribute("name").value());
        for (const pugi::xml_node& p : presets) {
            // Checked before readPreset reads the attributes, so a misspelled one is reported
            // instead of silently having no effect.
            if (CError* e = checkAttributes(p, {"name", "hierarchy", "remap"}))
                return e;
            if (CError* e = readPreset(p, scope, *bank.addPreset()))
                return e;
        }
        return nullptr;
    }

    CError* readPreset(const pugi::xml_node& node, const Scope& outer, CAudioPreset& preset) const
    {
        Scope scope;
        if (CError* e = scopeOf(node, outer, scope))
            return e;
        std::vector<pugi::xml_node> values;
        if (CError* e = children(node, "value", values))
            return e;
        preset.name = CString::fromUtf8(node.attribute("name").value());
        // Created anew for each preset, so the same key may appear in several presets of a bank
        // but only once in each.
        std::map<std::string, uint32_t> seen; // key -> line
        for (const pugi::xml_node& v : values)
            if (CError* e = readValue(v, scope, preset, seen))
                return e;
        return nullptr;
    }

    // The definition a declared key names, and the name looked up (for the
    // message when there is none).
    const CAudioParamDef* resolve(const Scope& scope, const std::string& key, std::string& tried) const
    {
        // Rules apply to the whole name, not to the key alone. With hierarchy "plugin.modMain",
        // key "modZDR33.outgain" and the rule plugin=audio, the name looked up is
        // "audio.modMain.modZDR33.outgain".
        const std::string name = scope.hierarchy + "." + key;
        tried.clear();
        for (const auto& [from, to] : scope.remap) {
            // A plain text comparison that does not stop at dots: a rule for "plugin" also fits a
            // name that begins with "plugin2".
            if (name.compare(0, from.size(), from) != 0)
                continue;
            const std::string renamed = to + name.substr(from.size());
            if (const CAudioParamDef* def = definitions_.find(CString::fromUtf8(renamed)))
                return def;
            // Keeps the result of the first fitting rule for the message, even though later rules
            // and the unchanged name are still tried.
            if (tried.empty())
                tried = renamed;
        }
        if (tried.empty())
            tried = name;
        return definitions_.find(CString::fromUtf8(name));
    }

    CError* readValue(const pugi::xml_node& node, const Scope& scope, CAudioPreset& preset,
                      std::map<std::string, uint32_t>& seen) const
    {
        const uint32_t line = lineOf(node);
        if (CError* e = checkAttributes(node, {"key", "text", "plain", "raw", "def", "undeclared"}))
            return e;
        const std::string key = node.attribute("key").value();
        if (key.empty())
            return fail(line, "<value> needs a key");
        // The key is entered together with its line before the value is examined, so a repeat can
        // point back to the first use.
        if (const auto [it, inserted] = seen.emplace(key, line); !inserted)
            return fail(line, joinText("duplicate key '", key, "' (first at line ", std::to_string(it->second), ")"));
        const pugi::xml_attribute text = node.attribute("text");
        const pugi::xml_attribute plain = node.attribute("plain");
        const pugi::xml_attribute raw = node.attribute("raw");
        // Counts the attributes that are present, even empty ones: plain="" is one form given,
        // while text and raw together are refused.
        if (int(bool(text)) + int(bool(plain)) + int(bool(raw)) != 1)
            return fail(line, joinText("value of '", key, "' needs one of text, plain or raw"));
        // With `raw` the form and the value text computed here mean nothing; that branch reads the
        // raw attribute itself.
        const CPresetValues::Form form = plain ? CPresetValues::Form::kPlain : CPresetValues::Form::kDisplay;
        const CString valueText = CString::fromUtf8(plain ? plain.value() : text.value());
        // A missing or empty attribute counts as "false"; other spellings are refused, so a typing
        // slip does not select the declared path unnoticed.
        const std::string undeclared = node.attribute("undeclared").value();
        if (!undeclared.empty() && undeclared != "true" && undeclared != "false")
            return fail(line, joinText("undeclared is \"true\" or \"false\", not '", undeclared, "'"));
        const pugi::xml_attribute def = node.attribute("def");

        CBuffer bytes;
        std::string reason;
        if (raw && undeclared == "true")
            return fail(line, joinText("undeclared key '", key, "' takes plain values"));
        if (undeclared == "true") {
            if (!def || *def.value() == 0)
                return fail(line, joinText("undeclared key '", key, "' needs def"));
            // Storing a declared parameter this way would skip its layout and range checks, so the
            // source has to drop the mark once the definition exists.
            if (definitions_.find(CString::fromUtf8(def.value())) != nullptr)
                return fail(line, joinText("key '", key, "' is declared as '", def.value(), "'; drop undeclared"));
            if (form != CPresetValues::Form::kPlain)
                return fail(line, joinText("undeclared key '", key, "' takes plain values"));
            if (!CPresetValues::encodeUndeclared(CString::fromUtf8(def.value()), valueText, bytes, reason))
                return fail(line, joinText("value of '", key, "': ", reason));
        } else {
            const CAudioParamDef* definition = nullptr;
            std::string tried;
            // `def` is looked up exactly as written; neither the hierarchy nor the remap rules
            // touch it, so it also works in a preset without a hierarchy.
            if (def) {
                tried = def.value();
                definition = definitions_.find(CString::fromUtf8(tried));
            } else if (scope.hierarchy.empty()) {
                return fail(line, joinText("key '", key, "' needs a hierarchy (on its preset or bank) or def"));
            } else {
                definition = resolve(scope, key, tried);
            }
            if (definition == nullptr)
                return fail(line, joinText("unknown key '", key, "': no parameter definition '", tried, "'"));
            // Both calls take the definition's layout and write its own full name into the bytes,
            // so after a remap the renamed definition is stored, not the name in the source.
            const bool encoded = raw ? CPresetValues::encodeRaw(definition->getInfo(), CString::fromUtf8(raw.value()), bytes, reason)
                                     : CPresetValues::encode(definition->getInfo(), form, valueText, bytes, reason);
            if (!encoded)
                return fail(line, joinText("value of '", key, "': ", reason));
        }
        // Stored under the key as written, not under the definition's name, and only after the
        // value has been encoded.
        preset.values.set(CString::fromUtf8(key), bytes);
        return nullptr;
    }

    const std::string& xml_;
    const std::string& source_;
    const CPresetDefinitions& definitions_;
    std::vector<size_t> lineStarts_;
};

} // namespace

// Returns null for an identifier outside the table, which the dump uses to refuse a block that is
// no preset record.
const char* CPresetSource::elementOfBlock(uint32_t id)
{
    for (const RecordKind& k : kKinds)
        if (k.blockId == id)
            return k.element;
    return nullptr;
}

// Builds a parser for this one call; the strings passed in only have to live until it returns.
CError* CPresetSource::compile(const std::string& xml, const std::string& sourceName,
                               const CPresetDefinitions& definitions, uint32_t& id, CBuffer& payload)
{
    Parser parser(xml, sourceName, definitions);
    if (CError* error = parser.run(id, payload))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

} // namespace zel
