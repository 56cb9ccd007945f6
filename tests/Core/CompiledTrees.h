/*
 * Shorthand for building compiled trees in memory: object() makes an element, child() gives it a
 * tag and a name, templ() turns a body into a template entry, and compile() writes the finished
 * tree to bytes.
 */
#pragma once
// Builders of compiled trees for the tests: the model, written with the
// compiler's own writer.

#include "Core/CCompiledTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel::test {

using Bytes = std::vector<uint8_t>;

inline CCompiledTree::Element object(std::vector<CCompiledTree::Attribute> attributes,
                                     std::vector<CCompiledTree::Child> children = {})
{
    CCompiledTree::Element e;
    e.attributes = std::move(attributes);
    e.children = std::move(children);
    return e;
}

inline CCompiledTree::Child child(std::string tag, std::string name, CCompiledTree::Element e)
{
    return CCompiledTree::Child{std::move(tag), std::move(name), std::move(e)};
}

inline CCompiledTree::Child templ(std::string name, std::string classTag, CCompiledTree::Element body)
{
    body.isTemplate = true;
    body.classTag = std::move(classTag);
    return child(CCompiledTree::kTemplateTag, std::move(name), std::move(body));
}

inline Bytes compile(const CCompiledTree& tree)
{
    Bytes out;
    CError* e = tree.write(out);
    // A write error fails the calling test without stopping it, so the caller still gets whatever
    // out holds. The release below also runs on success, with a null error.
    EXPECT_EQ(e, nullptr) << CError::getText(e).toStdString();
    CError::release(e);
    return out;
}

inline Bytes compile(CCompiledTree::Element root)
{
    CCompiledTree tree;
    tree.root = std::move(root);
    return compile(tree);
}

} // namespace zel::test
