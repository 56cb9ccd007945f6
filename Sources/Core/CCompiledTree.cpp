/*
 * Turns an element tree into a byte stream and rebuilds a tree from one. The stream holds the
 * string count and pool size, an offset table, the zero-ended strings, the root's class tag and
 * then the elements depth first, which name strings by 16-bit index. Writer walks the tree twice:
 * collect() assigns the indices and checks limits, then writeElement() looks the indices up.
 * Reader loads the strings first and then recurses through readElement() and readObject(). On an
 * error both public methods empty their result and return the error with a location added.
 */
#include "Core/CCompiledTree.h"

#include "Core/CDataCursor.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace zel {

namespace {

CString text(const std::string& s)
{
    return CString::fromUtf8(s);
}

CString number(uint64_t n)
{
    return CString::fromInt64(int64_t(n));
}

// "file:line", or "file" when the line is unknown.
CString placeOf(const std::string& source, uint32_t line)
{
    std::string s = source.empty() ? std::string("<tree>") : source;
    if (line != 0) {
        s += ':';
        s += std::to_string(line);
    }
    return text(s);
}

// Index assignment: the order of first use in the depth-first walk.
class StringIndex {
public:
    uint32_t use(const std::string& s)
    {
        // An existing entry is left alone, so a repeated string gets its first index back: "",
        // "a", "b", "a" yield 0, 1, 2, 1.
        auto [it, added] = index_.try_emplace(s, uint32_t(strings_.size()));
        if (added)
            strings_.push_back(&it->first);
        return it->second;
    }
    // Throws for a string that use() has not seen, so the writing pass may ask just for strings
    // that collect() visited.
    uint32_t of(const std::string& s) const { return index_.at(s); }
    size_t count() const { return strings_.size(); }
    const std::string& at(size_t i) const { return *strings_[i]; }

private:
    std::unordered_map<std::string, uint32_t> index_;
    // Points at the keys inside index_; a rehash of an unordered_map does not move its elements,
    // so the pointers hold while the map lives.
    std::vector<const std::string*> strings_;
};

class Writer {
public:
    Writer(const CCompiledTree& tree, std::vector<uint8_t>& out) : tree_(tree), out_(out) {}

    CError* run()
    {
        // Must be the first use, so that the empty string gets index 0: the tag written below is a
        // fixed 0, and the reader accepts no other.
        strings_.use(std::string()); // the root's class tag
        if (CError* e = collect(tree_.root, 0))
            return e;
        // Elements store indices with put16(), which would silently cut off anything above 65535,
        // so the check comes before the first byte is written.
        if (strings_.count() > CCompiledTree::kMaxStrings)
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_CCompiledTree_write_TooManyStrings %1: the tree has %2 distinct "
                               "strings; a compiled tree holds at most 65536.",
                               placeOf(tree_.source, 0), number(strings_.count()));
        if (CError* e = writePool())
            return e;
        put32(0); // root class tag: the empty string
        return writeElement(tree_.root);
    }

private:
    CError* tooLarge() const
    {
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CCompiledTree_write_TooLarge %1: the compiled tree would exceed 4 GB.",
                           placeOf(tree_.source, 0));
    }

    // Assigns the indices and checks the limits of each element.
    CError* collect(const CCompiledTree::Element& e, uint32_t depth)
    {
        // The root has depth 0, so a depth equal to kMaxDepth still passes. The reader applies the
        // same bound.
        if (depth > CCompiledTree::kMaxDepth)
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_CCompiledTree_write_TooDeep %1: elements are nested more than %2 "
                               "deep.",
                               placeOf(tree_.source, e.line), number(CCompiledTree::kMaxDepth));
        // Counts are stored in 16 bits as well: 65536 attributes would be written as 0.
        if (e.attributes.size() > CCompiledTree::kMaxCount)
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_CCompiledTree_write_TooManyAttributes %1: the element has %2 "
                               "attributes; a compiled tree allows at most 65535.",
                               placeOf(tree_.source, e.line), number(e.attributes.size()));
        if (e.children.size() > CCompiledTree::kMaxCount)
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_CCompiledTree_write_TooManyChildren %1: the element has %2 "
                               "children; a compiled tree allows at most 65535.",
                               placeOf(tree_.source, e.line), number(e.children.size()));
        // The class tag of an element that is no template does not go into the stream, so it takes
        // no place in the pool either.
        if (e.isTemplate)
            strings_.use(e.classTag);
        for (const auto& a : e.attributes) {
            strings_.use(a.name);
            strings_.use(a.value);
        }
        for (const auto& c : e.children) {
            strings_.use(c.tag);
            strings_.use(c.name);
            if (CError* err = collect(c.element, depth + 1))
                return err;
        }
        return nullptr;
    }

    // Strings are laid out in byte order while the offset table stays in index order, so the
    // indices given by collect() remain valid. For "", "b", "a" with indices 0, 1, 2 the table
    // takes 12 bytes, the sorted strings start at 12, 13 and 15, and the offsets written are 12,
    // 15, 13.
    CError* writePool()
    {
        const size_t n = strings_.count();
        std::vector<uint32_t> order(n);
        for (uint32_t i = 0; i < n; ++i)
            order[i] = i;
        // byte order (std::string compares as unsigned bytes)
        std::sort(order.begin(), order.end(),
                  [this](uint32_t a, uint32_t b) { return strings_.at(a) < strings_.at(b); });
        // The pool size includes the offset table and one zero byte per string. It is summed in 64
        // bits so that the limit check below sees the true total before 32-bit offsets are
        // computed.
        uint64_t poolSize = 4 * uint64_t(n);
        for (size_t i = 0; i < n; ++i)
            poolSize += strings_.at(i).size() + 1;
        if (poolSize > UINT32_MAX)
            return tooLarge();
        std::vector<uint32_t> offsets(n);
        // Offsets count from the start of the table, so the first string lies right behind its 4 *
        // n bytes.
        uint32_t at = uint32_t(4 * n);
        for (uint32_t i : order) {
            offsets[i] = at;
            at += uint32_t(strings_.at(i).size() + 1);
        }
        put32(uint32_t(n));
        put32(uint32_t(poolSize));
        for (uint32_t o : offsets)
            put32(o);
        for (uint32_t i : order) {
            const std::string& s = strings_.at(i);
            out_.insert(out_.end(), s.begin(), s.end());
            out_.push_back(0);
        }
        return nullptr;
    }

    CError* writeElement(const CCompiledTree::Element& e)
    {
        // A template wraps an ordinary object: kind, 16-bit tag, 32-bit body length, then a body
        // made of the tag again in 32 bits and the object. With no attributes and no children the
        // object takes 5 bytes, the body length is 9 and the whole template 16 bytes.
        if (e.isTemplate) {
            const uint32_t tag = strings_.of(e.classTag);
            out_.push_back(CCompiledTree::kKindTemplate);
            put16(tag);
            // Kept as an index and not as a pointer, because out_ may reallocate while the body is
            // appended.
            const size_t lengthAt = out_.size();
            put32(0); // body length, patched below
            put32(tag);
            if (CError* err = writeObject(e))
                return err;
            // The length covers what follows the length field, so the field's own 4 bytes are
            // taken off.
            const size_t length = out_.size() - lengthAt - 4;
            if (length > UINT32_MAX)
                return tooLarge();
            patch32(lengthAt, uint32_t(length));
            return nullptr;
        }
        return writeObject(e);
    }

    CError* writeObject(const CCompiledTree::Element& e)
    {
        out_.push_back(CCompiledTree::kKindObject);
        put16(uint32_t(e.attributes.size()));
        for (const auto& a : e.attributes) {
            put16(strings_.of(a.name));
            put16(strings_.of(a.value));
        }
        put16(uint32_t(e.children.size()));
        for (const auto& c : e.children) {
            put16(strings_.of(c.tag));
            put16(strings_.of(c.name));
            if (CError* err = writeElement(c.element))
                return err;
        }
        return nullptr;
    }

    void put16(uint32_t v)
    {
        // Low byte first, whatever the machine's own order: 0x1234 is written as 0x34, 0x12.
        out_.push_back(uint8_t(v));
        out_.push_back(uint8_t(v >> 8));
    }
    void put32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out_.push_back(uint8_t(v >> (8 * i)));
    }
    void patch32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out_[at + size_t(i)] = uint8_t(v >> (8 * i));
    }

    const CCompiledTree& tree_;
    std::vector<uint8_t>& out_;
    StringIndex strings_;
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size, const std::string& source) : data_(data), c_(data, size), source_(source)
    {
    }

    CError* run(CCompiledTree::Element& root)
    {
        uint32_t count = 0;
        uint32_t poolSize = 0;
        if (!get32(count) || !get32(poolSize))
            return fail("the header is cut short");
        if (poolSize > c_.remaining())
            return fail("the string pool is longer than the data");
        // Multiplied in 64 bits, since a count of 0x40000000 times 4 would wrap to 0 in 32 bits
        // and pass. The bound also ties the reserve() below to the amount of data present.
        if (uint64_t(count) * 4 > poolSize)
            return fail("the offset table is longer than the string pool");
        const uint8_t* pool = c_.pos;
        strings_.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t offset = 0;
            // The result needs no test: the checks above have shown that the whole offset table
            // lies within the data.
            get32(offset);
            // The search stops at the end of the pool, so a string lacking its zero byte is
            // refused and not read beyond it.
            const void* nul = offset < poolSize ? std::memchr(pool + offset, 0, poolSize - offset) : nullptr;
            if (nul == nullptr)
                return fail("string " + std::to_string(i) + " does not lie in the pool");
            strings_.emplace_back(reinterpret_cast<const char*>(pool) + offset,
                                  static_cast<const uint8_t*>(nul) - (pool + offset));
        }
        // The loop moved the cursor through the offset table alone; this skips the string bytes
        // behind it.
        c_.pos = pool + poolSize;
        uint32_t rootTag = 0;
        if (!get32(rootTag))
            return fail("the root's class tag is missing");
        if (rootTag != 0)
            return fail("the root's class tag is not string 0");
        if (CError* e = readObject(root, 0))
            return e;
        if (c_.remaining() != 0)
            return fail(std::to_string(c_.remaining()) + " bytes follow the root element");
        return nullptr;
    }

private:
    CError* fail(const std::string& reason) const
    {
        // The position is the cursor's at the moment of failure, so it can lie just behind the
        // field that was refused.
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CCompiledTree_read_Malformed %1: malformed compiled tree at byte %2: %3.",
                           text(source_), number(offset()), text(reason));
    }

    CError* readElement(CCompiledTree::Element& e, uint32_t depth)
    {
        // Tested on entry, before anything is read, so nested data cannot drive the recursion
        // deeper than kMaxDepth.
        if (depth > CCompiledTree::kMaxDepth)
            return fail("elements are nested more than " + std::to_string(CCompiledTree::kMaxDepth) + " deep");
        uint8_t kind = 0;
        if (!get8(kind))
            return fail("an element is cut short");
        if (kind == CCompiledTree::kKindObject) {
            // readObject() reads the kind byte itself, so the cursor steps back onto it.
            --c_.pos;
            return readObject(e, depth);
        }
        if (kind != CCompiledTree::kKindTemplate)
            return fail("unknown element kind " + std::to_string(kind));
        uint32_t tag = 0;
        uint32_t length = 0;
        if (!getIndex(tag, e.classTag) || !get32(length))
            return fail("a template is cut short or names a string beyond the table");
        if (length > c_.remaining())
            return fail("a template body is longer than the data");
        // Taken before the body's tag is read, because the stored length includes that tag.
        const uint8_t* end = c_.pos + length;
        uint32_t bodyTag = 0;
        if (length < 4 || !get32(bodyTag))
            return fail("a template body is cut short");
        if (bodyTag != tag)
            return fail("a template body names another class than its template");
        e.isTemplate = true;
        if (CError* err = readObject(e, depth))
            return err;
        // Reads inside the body are bounded by the end of the data and not by this length, so a
        // body that runs over or stops short is noticed here.
        if (c_.pos != end)
            return fail("a template body's length does not match its content");
        return nullptr;
    }

    CError* readObject(CCompiledTree::Element& e, uint32_t depth)
    {
        uint8_t kind = 0;
        if (!get8(kind))
            return fail("an element is cut short");
        if (kind != CCompiledTree::kKindObject)
            return fail("an object element has kind " + std::to_string(kind));
        uint32_t count = 0;
        if (!get16(count))
            return fail("an attribute count is cut short");
        // The count comes from 16 bits, so a short input can ask for at most 65535 entries here
        // before the reads fail.
        e.attributes.resize(count);
        for (auto& a : e.attributes)
            if (!getIndex(a.name) || !getIndex(a.value))
                return fail("an attribute pair is cut short or names a string beyond the table");
        if (!get16(count))
            return fail("a child count is cut short");
        e.children.resize(count);
        for (auto& c : e.children) {
            if (!getIndex(c.tag) || !getIndex(c.name))
                return fail("a child entry is cut short or names a string beyond the table");
            if (CError* err = readElement(c.element, depth + 1))
                return err;
        }
        return nullptr;
    }

    bool get8(uint8_t& v) { return c_.read8(v); }
    bool get16(uint32_t& v) { return c_.read16(v); }
    bool get32(uint32_t& v) { return c_.read32(v); }
    bool getIndex(uint32_t& index, std::string& s)
    {
        // Compared with the number of strings loaded, which keeps the lookup below in range even
        // for an empty table.
        if (!get16(index) || index >= strings_.size())
            return false;
        s = strings_[index];
        return true;
    }
    bool getIndex(std::string& s)
    {
        uint32_t index = 0;
        return getIndex(index, s);
    }

    size_t offset() const { return size_t(c_.pos - data_); }

    const uint8_t* data_;
    CDataCursor c_;
    // Held by reference, so the string must outlive the reader; read() passes its own member.
    const std::string& source_;
    std::vector<std::string> strings_;
};

} // namespace

CError* CCompiledTree::write(std::vector<uint8_t>& out) const
{
    // Whatever the caller had in the vector is dropped, even when writing fails.
    out.clear();
    if (CError* e = Writer(*this, out).run()) {
        out.clear();
        return CError::add(e, ZEL_HERE);
    }
    return nullptr;
}

CError* CCompiledTree::read(const uint8_t* data, size_t size, const std::string& sourceName)
{
    // Set before parsing, because the reader's messages quote it. After a failure it keeps the new
    // name, while root is reset.
    source = sourceName;
    root = Element();
    if (CError* e = Reader(data, size, source).run(root)) {
        // The reader fills root in place, so a failure halfway leaves a partial tree that has to
        // be thrown away.
        root = Element();
        return CError::add(e, ZEL_HERE);
    }
    return nullptr;
}

} // namespace zel
