#include "UI/Presets/CListIdentity.h"

#include <cstring>
#include <unordered_map>

namespace zel {

namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
// Marks the content of a key that stands for a place, not for content.
constexpr uint64_t kPlaceMark = 1ull << 63;

// One step per 64-bit word.
uint64_t mix(uint64_t hash, uint64_t value)
{
    hash ^= value;
    hash *= kFnvPrime;
    return hash ^ (hash >> 29);
}

// A stream of 64-bit words mixed on four lanes in turn: the steps of
// consecutive words overlap, as one lane would wait for each multiplication
// (a long bank is keyed whole after every change of its list).
class CContentHash {
public:
    explicit CContentHash(uint64_t seed)
    {
        for (uint64_t& lane : lanes_)
            lane = seed;
    }
    void add(uint64_t word)
    {
        uint64_t& lane = lanes_[count_++ % kLanes];
        lane = mix(lane, word);
    }
    void addBytes(const uint8_t* bytes, size_t size)
    {
        add(size);
        size_t i = 0;
        for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
            uint64_t word = 0;
            std::memcpy(&word, bytes + i, sizeof word);
            add(word);
        }
        uint64_t tail = 0;
        if (i < size)
            std::memcpy(&tail, bytes + i, size - i);
        add(tail);
    }
    // Eight code units a word; a text held in 32-bit units gives the words
    // its 8-bit form would, whenever it has one.
    void addText(const CString& text)
    {
        if (!text.isWide()) {
            addBytes(text.data8(), text.length());
            return;
        }
        add(text.length());
        uint64_t word = 0;
        uint32_t i = 0;
        for (; i < text.length(); ++i) {
            const uint32_t unit = text[i];
            const uint64_t folded = uint8_t(unit ^ (unit >> 8) ^ (unit >> 16) ^ (unit >> 24));
            word |= folded << (8 * (i % sizeof(uint64_t)));
            if (i % sizeof(uint64_t) == sizeof(uint64_t) - 1) {
                add(word);
                word = 0;
            }
        }
        add(word);
    }
    uint64_t value() const
    {
        uint64_t hash = mix(lanes_[0], count_);
        for (size_t i = 1; i < kLanes; ++i)
            hash = mix(hash, lanes_[i]);
        return hash;
    }

private:
    static constexpr size_t kLanes = 4;
    uint64_t lanes_[kLanes];
    uint64_t count_ = 0;
};

uint64_t nameHash(const CString& name)
{
    CContentHash hash(kFnvOffset);
    hash.addText(name);
    return hash.value();
}

// The rows of a list by key, and by name, each in list order.
struct CIndex {
    std::unordered_map<uint64_t, std::vector<int32_t>> byKey;
    std::unordered_map<uint64_t, std::vector<int32_t>> byName;
};

uint64_t keyHash(const CListIdentity::CKey& key)
{
    return mix(nameHash(key.name), key.content);
}

// Which one of its equal rows each row of `rows` is (0 for the first).
std::vector<int32_t> occurrences(const CListIdentity::CRows& rows)
{
    std::unordered_map<uint64_t, int32_t> seen;
    std::vector<int32_t> out;
    out.reserve(rows.size());
    for (const CListIdentity::CKey& key : rows)
        out.push_back(seen[keyHash(key)]++);
    return out;
}

int32_t nameOccurrence(const CListIdentity::CRows& rows, int32_t row)
{
    int32_t n = 0;
    for (int32_t i = 0; i < row; ++i)
        n += rows[size_t(i)].name == rows[size_t(row)].name ? 1 : 0;
    return n;
}

// The row in `now` of the `nth` row equal to `key` (the last one when there
// are fewer), -1 when none is.
int32_t findEqual(const std::vector<int32_t>* rows, const CListIdentity::CRows& now, const CListIdentity::CKey& key,
                  int32_t nth, bool byName)
{
    if (rows == nullptr)
        return -1;
    int32_t found = -1;
    int32_t seen = 0;
    for (const int32_t row : *rows) {
        const CListIdentity::CKey& candidate = now[size_t(row)];
        if (byName ? candidate.name != key.name : !(candidate == key))
            continue;
        found = row;
        if (seen++ == nth)
            break;
    }
    return found;
}

const std::vector<int32_t>* rowsOf(const std::unordered_map<uint64_t, std::vector<int32_t>>& map, uint64_t hash)
{
    const auto it = map.find(hash);
    return it != map.end() ? &it->second : nullptr;
}

} // namespace

CListIdentity::CKey CListIdentity::placeKey(int32_t row)
{
    return {CString(), kPlaceMark | uint64_t(uint32_t(row))};
}

CListIdentity::CKey CListIdentity::nameKey(const CString& name)
{
    return {name, 0};
}

CListIdentity::CKey CListIdentity::presetKey(const CAudioPreset& preset)
{
    CContentHash hash(kFnvOffset);
    // Values still held as stored are keyed as they lie, without decoding
    // them: the same words as their decoded entries give.
    if (preset.values.isPlainStored()) {
        hash.add(uint64_t(preset.values.storedCount()));
        preset.values.visitStored([&hash](const uint8_t* key, uint32_t keyLength, const uint8_t* data, uint32_t size) {
            hash.addBytes(key, keyLength);
            hash.addBytes(data, size);
        });
        return {preset.name, hash.value() & ~kPlaceMark};
    }
    hash.add(uint64_t(preset.values.count()));
    for (const CAudioPresetValues::CEntry entry : preset.values) {
        if (entry.keyIsWide())
            hash.addText(entry.key());
        else
            hash.addBytes(entry.keyUnits(), entry.keyLength());
        hash.addBytes(entry.data(), entry.size());
    }
    // Never a place's mark.
    return {preset.name, hash.value() & ~kPlaceMark};
}

int32_t CListIdentity::follow(const CRows& shown, int32_t chosen, const CRows& now, Gone gone)
{
    if (chosen < 0 || size_t(chosen) >= shown.size() || now.empty())
        return -1;
    // Most refreshes change nothing.
    if (shown == now)
        return chosen;
    CIndex index;
    for (size_t i = 0; i < now.size(); ++i) {
        index.byKey[keyHash(now[i])].push_back(int32_t(i));
        index.byName[nameHash(now[i].name)].push_back(int32_t(i));
    }
    const std::vector<int32_t> nth = occurrences(shown);
    const auto exact = [&](int32_t row) {
        const CKey& key = shown[size_t(row)];
        return findEqual(rowsOf(index.byKey, keyHash(key)), now, key, nth[size_t(row)], false);
    };
    if (const int32_t row = exact(chosen); row >= 0)
        return row;
    // The same name with other content: a preset overwritten in place.
    const CKey& key = shown[size_t(chosen)];
    if (!key.name.isEmpty())
        if (const int32_t row = findEqual(rowsOf(index.byName, nameHash(key.name)), now, key,
                                          nameOccurrence(shown, chosen), true);
            row >= 0)
            return row;
    if (gone == Gone::Nothing)
        return -1;
    for (int32_t i = chosen + 1; i < int32_t(shown.size()); ++i)
        if (const int32_t row = exact(i); row >= 0)
            return row;
    for (int32_t i = chosen - 1; i >= 0; --i)
        if (const int32_t row = exact(i); row >= 0)
            return row;
    return -1;
}

} // namespace zel
