// zel-xml-include: assembles a product-data source that is written as several
// files into the one source zel-compile reads.
//
//   zel-xml-include [--dir NAME=PATH]... SOURCE.xml OUT.xml
//
// Every element <zel-include file="F"/> of SOURCE (and, recursively, of the
// files it pulls in) is replaced by the children of F's root element, in
// order. With tag="T" and/or name="N" only the root's children of that tag
// and that "name" are taken (several elements may match). F is relative to
// the including file's folder; "$NAME/rest" names a file under the folder a
// --dir argument gave (a generated file of the build folder). Comments of
// the included files are kept. An include that finds nothing, names a file
// that cannot be read or parsed, or includes itself again is an error; a
// failed run leaves no output file behind.

#include "common/ToolFiles.h"

#include <pugixml.hpp>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zel;

namespace {

constexpr const char kIncludeTag[] = "zel-include";
constexpr int kMaxDepth = 16;

CError* fail(const std::string& where, const std::string& reason)
{
    return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_tools_xmlinclude %1: %2",
                       CString::fromUtf8(where), CString::fromUtf8(reason));
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

class CIncluder {
public:
    std::map<std::string, std::string> dirs;

    CError* load(const std::string& path, pugi::xml_document& doc) const
    {
        std::string text;
        if (CError* e = tools::readWholeFile(path, text))
            return e;
        const pugi::xml_parse_result parsed =
            doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_comments);
        if (!parsed)
            return fail(path + " (offset " + std::to_string(parsed.offset) + ")", parsed.description());
        if (!doc.document_element())
            return fail(path, "no root element");
        return nullptr;
    }

    // Replaces every include below `parent`; `file` is the file it came from.
    CError* expand(pugi::xml_node parent, const std::string& file, int depth)
    {
        for (pugi::xml_node child = parent.first_child(); child;) {
            pugi::xml_node next = child.next_sibling();
            if (child.type() == pugi::node_element && std::string(child.name()) == kIncludeTag) {
                if (CError* e = expandOne(parent, child, file, depth))
                    return e;
            } else if (child.type() == pugi::node_element) {
                if (CError* e = expand(child, file, depth))
                    return e;
            }
            child = next;
        }
        return nullptr;
    }

private:
    std::vector<std::string> stack_;

    CError* resolve(const std::string& spec, const std::string& from, std::string& path) const
    {
        if (!spec.empty() && spec[0] == '$') {
            const size_t slash = spec.find('/');
            const std::string name = spec.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
            const auto it = dirs.find(name);
            if (it == dirs.end() || slash == std::string::npos)
                return fail(from, "no folder given for \"" + spec + "\" (--dir " + name + "=PATH)");
            path = it->second + spec.substr(slash);
            return nullptr;
        }
        path = spec.empty() || spec[0] == '/' ? spec : folderOf(from) + "/" + spec;
        return nullptr;
    }

    CError* expandOne(pugi::xml_node parent, pugi::xml_node include, const std::string& from, int depth)
    {
        const std::string spec = include.attribute("file").value();
        const pugi::xml_attribute tag = include.attribute("tag");
        const pugi::xml_attribute name = include.attribute("name");
        const std::string where = from + " (include of \"" + spec + "\")";
        if (spec.empty())
            return fail(where, "the include names no file");
        std::string path;
        if (CError* e = resolve(spec, from, path))
            return e;
        if (depth >= kMaxDepth)
            return fail(where, "includes nested too deeply");
        for (const std::string& open : stack_)
            if (open == path)
                return fail(where, "the file includes itself");

        pugi::xml_document doc;
        if (CError* e = load(path, doc))
            return e;
        stack_.push_back(path);
        CError* error = expand(doc.document_element(), path, depth + 1);
        stack_.pop_back();
        if (error)
            return error;

        int taken = 0;
        for (pugi::xml_node node : doc.document_element().children()) {
            const bool element = node.type() == pugi::node_element;
            if (!element && node.type() != pugi::node_comment)
                continue;
            if (tag && (!element || std::string(node.name()) != tag.value()))
                continue;
            if (name && (!element || std::string(node.attribute("name").value()) != name.value()))
                continue;
            parent.insert_copy_before(node, include);
            taken += element ? 1 : 0;
        }
        if (taken == 0)
            return fail(where, "nothing to include");
        parent.remove_child(include);
        return nullptr;
    }
};

int usage()
{
    std::fputs("usage: zel-xml-include [--dir NAME=PATH]... SOURCE.xml OUT.xml\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    CIncluder includer;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            const std::string value = argv[++i];
            const size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0)
                return usage();
            includer.dirs[value.substr(0, eq)] = value.substr(eq + 1);
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2)
        return usage();

    pugi::xml_document doc;
    if (CError* e = includer.load(files[0], doc))
        return tools::reportError(e);
    if (CError* e = includer.expand(doc.document_element(), files[0], 0))
        return tools::reportError(e);
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    const std::string text = out.str();
    if (CError* e = tools::writeWholeFile(files[1], text.data(), text.size()))
        return tools::reportError(e);
    return 0;
}
