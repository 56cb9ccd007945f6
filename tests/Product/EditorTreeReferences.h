#pragma once
// Following the references of the editor tree as the setters and the views
// follow them: object paths from a node of the tree (CTreeNode), the
// attribute values with their "{...}" groups, and the check of every group
// of a text. In the loaded tree the objects answer; in a template body the
// compiled elements do, and a path that leaves the body through "^" depends
// on the caller (it is not followed).

#include "EditorTreeFixture.h"

#include "Core/CObject.h"
#include "UI/Controls/CButton.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zel::test {

// What a path names: an object of the loaded tree, an element of a template
// body, or nothing; `callerDependent` when it leaves a template body.
struct CPathTarget {
    CObject* object = nullptr;
    const CTreeNode* node = nullptr;
    bool callerDependent = false;
    bool found() const { return object != nullptr || node != nullptr; }
};

inline bool isTemplateRoot(const CTreeNode& node)
{
    return node.element->isTemplate;
}

// The child of a template-body element for one segment ('x', 'x#k').
inline const CTreeNode* modelChild(const CTreeNode& node, const std::string& segment)
{
    const size_t hash = segment.find('#');
    const std::string base = segment.substr(0, hash);
    int wanted = 0;
    if (hash != std::string::npos && hash + 1 < segment.size())
        wanted = std::atoi(segment.c_str() + hash + 1);
    int seen = 0;
    for (const auto& child : node.children)
        if (child->name == base && seen++ == wanted)
            return child.get();
    return nullptr;
}

// Attributes a class writes on its objects while they work, so that a live
// binding to them gets its value later.
inline bool writtenAtRunTime(CObject* object, const std::string& attr)
{
    static const char* const kButton[] = {"is-active", "is-shadow-hidden", "is-value-undefined",
                                          "is-item-list-empty"};
    if (dynamic_cast<CButton*>(object) != nullptr)
        for (const char* a : kButton)
            if (attr == a)
                return true;
    return false;
}

class References {
public:
    explicit References(CObject* uiRoot) : uiRoot_(uiRoot) {}

    // `path` as findObject reads it, from `from`.
    CPathTarget resolve(const CTreeNode& from, const std::string& path) const
    {
        if (from.object != nullptr)
            return {from.object->findObject(CString::fromUtf8(path)), nullptr, false};
        if (path.empty())
            return {};
        if (path[0] != '.' && path[0] != '^')
            return {uiRoot_->findObject(CString::fromUtf8(path)), nullptr, false};
        const CTreeNode* current = &from;
        std::string segment;
        auto close = [&]() -> bool {
            if (segment.empty())
                return true;
            current = modelChild(*current, segment);
            segment.clear();
            return current != nullptr;
        };
        for (char c : path) {
            if (c == '.') {
                if (!close())
                    return {};
            } else if (c == '^') {
                segment.clear();
                if (isTemplateRoot(*current))
                    return {nullptr, nullptr, true};
                current = current->parent;
            } else {
                segment += c;
            }
        }
        if (!close())
            return {};
        return {nullptr, current, false};
    }

    // Whether `attr` is there: on the target, or (unless `ownOnly`) on one
    // of its ancestors. Inside a template body an attribute may come from
    // the caller or the class, so only what a body writes is known there:
    // an absent one counts as present.
    static bool hasAttr(const CPathTarget& target, const std::string& attr, bool ownOnly)
    {
        if (target.object != nullptr) {
            for (CObject* o = target.object; o != nullptr; o = ownOnly ? nullptr : o->getParent())
                if (o->hasAttr(CString::fromUtf8(attr)))
                    return true;
            return false;
        }
        return true;
    }

    // The value of an attribute as the object holds it (expanded), or, in a
    // template body, the written text with the groups that do not depend on
    // the caller expanded; nothing when it depends on the caller.
    std::optional<std::string> value(const CTreeNode& node, const std::string& attr) const
    {
        if (node.object != nullptr) {
            if (!node.object->hasAttr(CString::fromUtf8(attr)))
                return std::nullopt;
            return node.object->getAttrString(CString::fromUtf8(attr)).toStdString();
        }
        const std::string* raw = node.raw(attr);
        if (raw == nullptr)
            return std::nullopt;
        std::string text = *raw;
        for (int pass = 0; pass < 64; ++pass) {
            const size_t s = text.rfind('{');
            const size_t e = s == std::string::npos ? s : text.find('}', s);
            if (e == std::string::npos)
                return text;
            size_t q = text.find('?', s);
            if (q == std::string::npos || q > e)
                q = e;
            std::string ref = text.substr(s + 1, q - s - 1);
            std::string path, name;
            if (!ref.empty() && ref[0] == '*') {
                std::istringstream words(ref.substr(1));
                words >> path >> name;
            } else {
                if (!ref.empty() && ref[0] == '@')
                    ref = ref.substr(1);
                const size_t blank = ref.find(' ');
                path = ref.substr(0, blank);
                name = blank == std::string::npos ? attr : ref.substr(blank + 1);
            }
            if (path.empty() || path[0] != '/')
                return std::nullopt;
            const CPathTarget target = resolve(node, path.substr(1));
            std::optional<std::string> found;
            if (target.object != nullptr && target.object->hasAttr(CString::fromUtf8(name)))
                found = target.object->getAttrString(CString::fromUtf8(name)).toStdString();
            else if (target.node != nullptr)
                found = value(*target.node, name);
            if (!found && q < e)
                found = text.substr(q + 1, e - q - 1);
            if (!found)
                return std::nullopt;
            text.replace(s, e - s + 1, *found);
        }
        return std::nullopt;
    }

    // Checks every group of one attribute text, innermost first, as the
    // setters expand them; each fault is one line in `faults`.
    void checkGroups(const CTreeNode& node, const std::string& attr, std::string text,
                     std::vector<std::string>& faults) const
    {
        for (int pass = 0; pass < 64; ++pass) {
            const size_t s = text.rfind('{');
            if (s == std::string::npos || s + 1 == text.size())
                return;
            const size_t e = text.find('}', s);
            if (e == std::string::npos)
                return;
            size_t q = text.find('?', s);
            if (q == std::string::npos || q > e)
                q = e;
            const std::string ref = text.substr(s + 1, q - s - 1);
            const std::string def = q < e ? text.substr(q + 1, e - q - 1) : "";
            const bool hasDefault = q < e;
            std::string replacement;
            auto fault = [&](const std::string& what) {
                faults.push_back(node.where() + " " + attr + "=\"" + text + "\": {" + ref + "} " + what);
            };
            if (!ref.empty() && ref[0] == '*') {
                std::istringstream words(ref.substr(1));
                std::string object, name;
                words >> object >> name;
                if (name.empty()) {
                    fault("binds nothing (one word)");
                } else {
                    CPathTarget target;
                    if (object[0] == '/') {
                        target = resolve(node, object.substr(1));
                    } else {
                        // a child of that base name of the object or its nearest ancestor
                        for (const CTreeNode* n = &node; n != nullptr && !target.found(); n = n->parent) {
                            if (n->object != nullptr)
                                target.object = n->object->findChild(CString::fromUtf8(object));
                            else
                                target.node = modelChild(*n, object);
                        }
                    }
                    if (target.callerDependent) {
                    } else if (!target.found()) {
                        fault("names no object");
                    } else if (!hasAttr(target, name, true) && !writtenAtRunTime(target.object, name)) {
                        fault("names an attribute the object does not have");
                    } else if (target.object != nullptr) {
                        replacement = target.object->getAttrString(CString::fromUtf8(name)).toStdString();
                    }
                }
            } else {
                const bool ownOnly = !ref.empty() && ref[0] == '@';
                const std::string r = ownOnly ? ref.substr(1) : ref;
                if (!r.empty() && r[0] == '/') {
                    const size_t blank = r.find(' ');
                    const std::string path = r.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
                    const std::string name = blank == std::string::npos ? attr : r.substr(blank + 1);
                    const CPathTarget target = resolve(node, path);
                    // a default says the attribute may be missing, never the object
                    if (!target.callerDependent && !target.found())
                        fault("names no object");
                    else if (target.found() && !hasDefault && !hasAttr(target, name, ownOnly))
                        fault("names an attribute the object does not have");
                }
                if (node.object != nullptr)
                    replacement = node.object
                                      ->getReferencedAttr(CString::fromUtf8(r), CString::fromUtf8(attr),
                                                          CString::fromUtf8(def), ownOnly)
                                      .toStdString();
                else if (!r.empty() && r[0] == '/')
                    replacement = def;
                else {
                    // a plain name: the body's element or its nearest
                    // ancestor in the body that writes it; past the body it
                    // is the caller's, and so is the rest of the text
                    const std::string name = r.empty() ? attr : r;
                    std::optional<std::string> found;
                    const CTreeNode* n = &node;
                    for (; n != nullptr && n->object == nullptr; n = ownOnly ? nullptr : n->parent)
                        if (n->raw(name) != nullptr) {
                            found = value(*n, name);
                            break;
                        }
                    if (!found && (n == nullptr || n->object != nullptr) && !hasDefault)
                        return;
                    replacement = found ? *found : def;
                }
            }
            text.replace(s, e - s + 1, replacement);
        }
    }

private:
    CObject* uiRoot_;
};

// A fault the tree may keep, with its reason: the fault's line contains
// both texts.
struct Allowed {
    const char* where;
    const char* what;
    const char* reason;
};

inline void expectNoFaults(const std::vector<std::string>& faults, std::initializer_list<Allowed> allowed = {})
{
    std::string listed;
    std::vector<bool> used(allowed.size(), false);
    for (const std::string& f : faults) {
        bool excused = false;
        size_t i = 0;
        for (const Allowed& a : allowed) {
            if (f.find(a.where) != std::string::npos && f.find(a.what) != std::string::npos)
                excused = used[i] = true;
            ++i;
        }
        if (!excused)
            listed += "\n  " + f;
    }
    EXPECT_TRUE(listed.empty()) << "faults:" << listed;
    // An exception the tree no longer needs is said, so that it can go.
    size_t i = 0;
    for (const Allowed& a : allowed)
        if (!used[i++])
            std::cout << "[ NOTE     ] no longer needed: " << a.where << " " << a.what << "\n";
}

} // namespace zel::test
