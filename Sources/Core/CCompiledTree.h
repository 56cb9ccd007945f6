#pragma once
// In-memory model of a compiled product-data tree, with the writer that turns
// it into the compiled bytes and a checking reader that turns such bytes back
// into the model. The library's own loader (CObject::loadXMLData) reads the
// bytes in place without this model; the model serves the compiler tool, its
// dump and the tests that need compiled trees.
//
// Layout (all integers little-endian):
//   u32 string count N, u32 pool size P, the pool (N u32 offsets from the pool
//   start, then the NUL-terminated UTF-8 strings), u32 class-tag index of the
//   root (0), then the root element.
//   Element: u8 kind. Kind 0 (object): u16 attribute count, (u16 name, u16
//   value) pairs, u16 child count, per child u16 tag, u16 name and its element.
//   Kind 1 (template): u16 class tag, u32 body length B, B bytes of body: a u32
//   class-tag index followed by one kind-0 element.

#include "Core/CError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

class CCompiledTree {
public:
    static constexpr uint8_t kKindObject = 0;
    static constexpr uint8_t kKindTemplate = 1;
    // Indices are 16 bits wide, and so are the attribute and child counts.
    static constexpr uint32_t kMaxStrings = 65536;
    static constexpr uint32_t kMaxCount = 65535;
    // Header: string count and pool size.
    static constexpr uint32_t kPoolOffset = 8;
    // The tag under which a template stands in its parent's child list.
    static constexpr const char* kTemplateTag = "template";

    struct Attribute {
        std::string name;
        std::string value;
        bool operator==(const Attribute&) const = default;
    };
    struct Child;
    // An object (kind 0), or a template (kind 1) whose body is the attributes
    // and children of this same record.
    struct Element {
        bool isTemplate = false;
        std::string classTag; // templates only: the class the template builds
        std::vector<Attribute> attributes;
        std::vector<Child> children;
        uint32_t line = 0; // source line, for messages (0: unknown)
        bool operator==(const Element& o) const
        {
            return isTemplate == o.isTemplate && classTag == o.classTag && attributes == o.attributes &&
                children == o.children;
        }
    };
    struct Child {
        std::string tag;
        std::string name; // empty: unnamed
        Element element;
        bool operator==(const Child&) const = default;
    };

    // Where the tree came from, for messages ("SharedData.src.xml").
    std::string source;
    // The root element: its attributes go onto the object the tree is loaded
    // into, its children make the tree. Always kind 0.
    Element root;

    // The compiled bytes: every string once, in ascending byte order after the
    // offset table, string 0 empty, indices in order of first use in a
    // depth-first walk. Refuses a tree beyond the format's 16-bit limits.
    CError* write(std::vector<uint8_t>& out) const;

    // Reads compiled bytes into the model, checking every count, index and
    // length against the data. `source` names the data in messages.
    CError* read(const uint8_t* data, size_t size, const std::string& sourceName);

    // Deepest nesting the checking reader accepts (compiled data from outside
    // must not be able to exhaust the stack).
    static constexpr uint32_t kMaxDepth = 1000;
};

} // namespace zel
