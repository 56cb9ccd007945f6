/*
 * Turns XML text into a CCompiledTree and writes such a tree back as XML. Reading goes from file
 * to string to a pugixml document, which is walked recursively into elements; writing walks the
 * tree the same way and appends to one output string. Both directions treat an element's name, and
 * a template's class, as fields of their own and keep the other attributes as an ordered list.
 * Failure is reported by a returned CError and success by null, so each step stops at the first
 * error and hands it up.
 */
#include "CTreeSource.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace zel {

namespace {

constexpr const char* kNameAttr = "name";
constexpr const char* kClassAttr = "class";

CString text(const std::string& s)
{
    return CString::fromUtf8(s);
}

// Serves one run: it holds references to the caller's text and source name, so both must outlive
// it. The line table is built up front because pugixml reports positions as byte offsets, while
// messages and elements carry line numbers.
class Parser {
public:
    Parser(const std::string& xml, const std::string& source) : xml_(xml), source_(source)
    {
        // Entry i is the offset at which line i + 1 begins. For "ab\ncd" the table is 0, 3.
        lineStarts_.push_back(0);
        for (size_t i = 0; i < xml.size(); ++i)
            if (xml[i] == '\n')
                lineStarts_.push_back(i + 1);
    }

    // Errors found before the root is known leave the tree untouched. Later ones can leave it
    // partly filled, so a caller must not use the tree after an error.
    CError* run(CCompiledTree& tree)
    {
        pugi::xml_document doc;
        // Comments, processing instructions and the declaration are skipped;
        // whitespace between elements makes no node.
        const pugi::xml_parse_result result =
            doc.load_buffer(xml_.data(), xml_.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!result)
            return fail(lineOf(result.offset), result.description());
        pugi::xml_node root;
        // The loop goes on after the first element because pugixml itself accepts several
        // top-level elements; stopping early would silently drop the others.
        for (pugi::xml_node node : doc.children()) {
            if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
                return fail(lineOf(node), "text content is not allowed");
            if (node.type() != pugi::node_element)
                continue;
            if (root)
                return fail(lineOf(node), "a second root element '" + std::string(node.name()) + "'");
            root = node;
        }
        if (!root)
            return fail(1, "no root element");
        tree.source = source_;
        // A fresh element clears whatever a reused tree held, since attributes and children are
        // only appended below. The root's tag is not stored; the formatter always writes "tree".
        tree.root = CCompiledTree::Element();
        tree.root.line = lineOf(root);
        // The root's attributes all go onto the target, "name" included.
        if (CError* e = takeAttributes(root, tree.root, [](const char*) { return false; }))
            return e;
        return takeChildren(root, tree.root, 1);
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

    CError* fail(uint32_t line, const std::string& reason) const
    {
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_CTreeSource_parse_Malformed %1:%2: %3.",
                           text(source_), CString::fromInt(int32_t(line)), text(reason));
    }

    // Every attribute of the element that `isSpecial` does not claim, in
    // document order.
    template<typename Special>
    CError* takeAttributes(const pugi::xml_node& node, CCompiledTree::Element& into, Special isSpecial)
    {
        // pugixml keeps repeated attributes, so they are caught here. The check comes before
        // isSpecial, so a second "name" or "class" is refused too, although it would not reach the
        // list.
        std::set<std::string> seen;
        for (pugi::xml_attribute a : node.attributes()) {
            if (!seen.insert(a.name()).second)
                return fail(lineOf(node), "duplicate attribute '" + std::string(a.name()) + "'");
            if (!isSpecial(a.name()))
                into.attributes.push_back({a.name(), a.value()});
        }
        return nullptr;
    }

    // Depth is the level of the children being read, 1 for those directly under the root. Elements
    // at level kMaxDepth are still accepted and the next level is refused, which also bounds this
    // recursion.
    CError* takeChildren(const pugi::xml_node& parent, CCompiledTree::Element& into, uint32_t depth)
    {
        for (pugi::xml_node node : parent.children()) {
            const pugi::xml_node_type type = node.type();
            if (type == pugi::node_pcdata || type == pugi::node_cdata)
                return fail(lineOf(node), "text content is not allowed");
            if (type != pugi::node_element)
                continue;
            if (depth > CCompiledTree::kMaxDepth)
                return fail(lineOf(node),
                            "elements are nested more than " + std::to_string(CCompiledTree::kMaxDepth) + " deep");
            CCompiledTree::Child child;
            child.tag = node.name();
            // A missing attribute reads as an empty string, so an absent name and name="" give the
            // same child. Only templates are required to have one.
            child.name = node.attribute(kNameAttr).value();
            CCompiledTree::Element& e = child.element;
            e.line = lineOf(node);
            // Only under the template tag does "class" become classTag; on any other element it
            // stays an ordinary attribute in the list.
            if (child.tag == CCompiledTree::kTemplateTag) {
                e.isTemplate = true;
                e.classTag = node.attribute(kClassAttr).value();
                if (child.name.empty())
                    return fail(e.line, "a template needs a name");
                if (e.classTag.empty())
                    return fail(e.line, "template '" + child.name + "' needs a class");
                if (CError* err = takeAttributes(node, e, [](const char* n) {
                        return std::strcmp(n, kNameAttr) == 0 || std::strcmp(n, kClassAttr) == 0;
                    }))
                    return err;
            } else if (CError* err =
                           takeAttributes(node, e, [](const char* n) { return std::strcmp(n, kNameAttr) == 0; })) {
                return err;
            }
            if (CError* err = takeChildren(node, e, depth + 1))
                return err;
            // The child joins its parent only once its whole subtree has been read. The reference
            // e points into the local child, so it must not be used after this move.
            into.children.push_back(std::move(child));
        }
        return nullptr;
    }

    const std::string& xml_;
    const std::string& source_;
    std::vector<size_t> lineStarts_;
};

// What the parser reads as an element or attribute name.
bool isXmlName(const std::string& s)
{
    // The first character is held to a stricter rule than the rest: "x2" and "a-b" pass, "2x" and
    // "-a" do not. Bytes from 0x80 up pass anywhere, which lets UTF-8 letters through without
    // decoding them.
    if (s.empty())
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // The cast is needed because the cctype functions are undefined for negative char values.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const bool start = c >= 0x80 || std::isalpha(c) || c == '_' || c == ':';
        if (!start && (i == 0 || !(std::isdigit(c) || c == '-' || c == '.')))
            return false;
    }
    return true;
}

// Writes so that the parser can read the result back into the same structure, and refuses trees
// for which the source form has no spelling.
class Formatter {
public:
    explicit Formatter(const std::string& source) : source_(source) {}

    CError* run(const CCompiledTree& tree, std::string& xml)
    {
        out_.clear();
        out_ += "<tree";
        if (CError* e = writeAttributes(tree.root, "the root", {}))
            return e;
        if (CError* e = writeChildren(tree.root, 1, "tree"))
            return e;
        // The caller's string is replaced only on success; after an error it keeps its former
        // content.
        xml = std::move(out_);
        return nullptr;
    }

private:
    CError* fail(const std::string& reason) const
    {
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CTreeSource_format_Inexpressible %1: the tree cannot be written as source: "
                           "%2.",
                           text(source_), text(reason));
    }

    void escape(const std::string& s)
    {
        for (char ch : s) {
            // Without the cast, UTF-8 bytes would be negative where char is signed, and would pass
            // for control characters in the test below. A tab comes out as "&#9;".
            const unsigned char c = static_cast<unsigned char>(ch);
            switch (c) {
            case '&':
                out_ += "&amp;";
                break;
            case '<':
                out_ += "&lt;";
                break;
            case '>':
                out_ += "&gt;";
                break;
            case '"':
                out_ += "&quot;";
                break;
            default:
                // control characters (tab and line breaks included) as
                // references, which survive attribute-value normalisation
                if (c < 0x20)
                    out_ += "&#" + std::to_string(c) + ";";
                else
                    out_ += ch;
            }
        }
    }

    void writeAttribute(const std::string& name, const std::string& value)
    {
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        escape(value);
        out_ += '"';
    }

    // The pairs of an element, after `taken` (names the source form uses
    // itself); finishes the start tag only for the children's writer.
    CError* writeAttributes(const CCompiledTree::Element& e, const std::string& what,
                            std::initializer_list<const char*> taken)
    {
        // Starting the set with the taken names makes one test catch both real duplicates and a
        // listed "name" or "class" that would clash with the one already written. The root passes
        // none, so "name" is allowed in its list.
        std::set<std::string> seen(taken.begin(), taken.end());
        for (const auto& a : e.attributes) {
            if (!isXmlName(a.name))
                return fail(what + " has an attribute named '" + a.name + "'");
            if (!seen.insert(a.name).second)
                return fail(what + " has the attribute '" + a.name + "' twice, or as a name of the source form");
            writeAttribute(a.name, a.value);
        }
        return nullptr;
    }

    // Expects the start tag of e to be still open: it ends it with "/>" when there are no
    // children, otherwise with ">" and, after them, the closing tag. Nothing may be written
    // between writeAttributes and this call.
    CError* writeChildren(const CCompiledTree::Element& e, uint32_t depth, const std::string& closeTag)
    {
        if (e.children.empty()) {
            out_ += "/>\n";
            return nullptr;
        }
        out_ += ">\n";
        for (const auto& c : e.children) {
            const std::string what = "element '" + c.tag + "' named '" + c.name + "'";
            if (!isXmlName(c.tag))
                return fail(what + " has a tag that is no element name");
            // The parser tells templates by their tag alone, so a flag that disagrees with the tag
            // would be read back as the other kind.
            if (c.element.isTemplate != (c.tag == CCompiledTree::kTemplateTag))
                return fail(what +
                            (c.element.isTemplate ? " is a template under another tag"
                                                  : " is an object under the template tag"));
            out_.append(2 * depth, ' ');
            out_ += '<';
            out_ += c.tag;
            if (c.element.isTemplate) {
                if (c.name.empty() || c.element.classTag.empty())
                    return fail(what + " is a template without a name or a class");
                writeAttribute(kNameAttr, c.name);
                writeAttribute(kClassAttr, c.element.classTag);
                if (CError* err = writeAttributes(c.element, what, {kNameAttr, kClassAttr}))
                    return err;
            } else {
                // An empty name is left out, which reads back as empty.
                if (!c.name.empty())
                    writeAttribute(kNameAttr, c.name);
                if (CError* err = writeAttributes(c.element, what, {kNameAttr}))
                    return err;
            }
            if (CError* err = writeChildren(c.element, depth + 1, c.tag))
                return err;
        }
        // The closing tag lines up with its start tag, one level above the children: at depth 2
        // children are indented by four spaces and the closing tag by two.
        out_.append(2 * (depth - 1), ' ');
        out_ += "</" + closeTag + ">\n";
        return nullptr;
    }

    const std::string& source_;
    std::string out_;
};

} // namespace

CError* CTreeSource::parse(const std::string& xml, const std::string& sourceName, CCompiledTree& tree)
{
    if (CError* e = Parser(xml, sourceName).run(tree))
        return CError::add(e, ZEL_HERE);
    return nullptr;
}

CError* CTreeSource::readFile(const std::string& path, CCompiledTree& tree)
{
    // Binary mode keeps the bytes as they are on disk, so the offsets and line numbers in messages
    // match the file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (in)
        content << in.rdbuf();
    // An empty file passes this test and is then refused by parse, which finds no root element.
    if (!in || in.bad())
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CTreeSource_readFile_Open %1: cannot be read (%2).", text(path),
                           CString(std::strerror(errno)));
    if (CError* e = parse(content.str(), path, tree))
        return CError::add(e, ZEL_HERE);
    return nullptr;
}

CError* CTreeSource::format(const CCompiledTree& tree, std::string& xml)
{
    if (CError* e = Formatter(tree.source).run(tree, xml))
        return CError::add(e, ZEL_HERE);
    return nullptr;
}

} // namespace zel
