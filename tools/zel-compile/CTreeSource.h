#pragma once
// The XML source form of a product-data tree.
//
// The root element (any name) gives its attributes to the object the tree is
// loaded into; its children are the tree. Every other element is an object:
// the element name is its class tag, the XML attribute "name" its name (absent:
// unnamed), every other attribute an attribute pair in document order.
// <template name="N" class="TAG" ...>...</template> is a run-time template of
// class TAG whose body is made of the remaining attributes and the children.
// Comments are ignored; text content is an error.

#include "Core/CCompiledTree.h"

#include <string>

namespace zel {

class CTreeSource {
public:
    // Parses source text; `sourceName` names it in messages ("file:line: reason").
    static CError* parse(const std::string& xml, const std::string& sourceName, CCompiledTree& tree);
    static CError* readFile(const std::string& path, CCompiledTree& tree);

    // The source text of a tree, which parses back to an equal tree. Fails for
    // a tree that the source form cannot express (a pair named "name", a
    // template whose tag is not "template", ...).
    static CError* format(const CCompiledTree& tree, std::string& xml);
};

} // namespace zel
