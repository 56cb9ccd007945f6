#include "Core/KRUN.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zel {

namespace {

// Output positions within this many bytes of the end count as "near the end",
// where a match may not be longer than its offset.
constexpr int64_t kNearEnd = 63;

// Copies a back-reference with the result of byte-by-byte copying: a match
// longer than its offset repeats the last offset-many bytes.
void copyMatch(uint8_t* out, int64_t op, int64_t offset, int64_t len)
{
    uint8_t* to = out + op;
    const uint8_t* from = to - offset;
    if (offset >= len) {
        std::memcpy(to, from, size_t(len));
        return;
    }
    for (int64_t i = 0; i < len; ++i)
        to[i] = from[i];
}

bool badArgs(const uint8_t* packed, const uint8_t* out, int32_t packedLen, int32_t unpackedLen)
{
    return packedLen < 0 || unpackedLen < 0 || packed == nullptr || (out == nullptr && unpackedLen > 0);
}

// Registers of a decoder run, common to both formats.
struct CKrunCursor {
    CKrunCursor(const uint8_t* packed, int32_t packedLen, int32_t unpackedLen)
        : inEnd(packedLen), outEnd(unpackedLen), minMatch(packed[0] & 15)
    {
    }
    // n (1 to 3) offset bytes at the input position, little-endian.
    uint32_t offsetBytes(const uint8_t* packed, uint32_t n)
    {
        uint32_t v = packed[ip];
        if (n > 1)
            v |= uint32_t(packed[ip + 1]) << 8;
        if (n > 2)
            v |= uint32_t(packed[ip + 2]) << 16;
        ip += n;
        return v;
    }

    const int64_t inEnd;
    const int64_t outEnd;
    const int64_t minMatch;
    int64_t ip = 1;
    int64_t op = 0;
    uint32_t carry = 0;
    uint32_t carryBits = 0;
    bool afterLiteral = false;
};

} // namespace

int32_t decodeKRUN2(const uint8_t* packed, uint8_t* out, int32_t packedLen, int32_t unpackedLen, int32_t& produced)
{
    produced = 0;
    if (badArgs(packed, out, packedLen, unpackedLen))
        return kKrunBadArgs;
    if (packedLen < 8)
        return kKrunTruncated;

    CKrunCursor k(packed, packedLen, unpackedLen);
    const int64_t stop = k.inEnd - 6; // a token never starts at or past this
    int32_t result = 0;
    // Each token starts below `stop`, so the token, up to three offset bytes
    // and two length bytes of a match (six bytes) always lie inside the input.
    for (;;) {
        const uint32_t token = packed[k.ip++];
        const uint32_t kind = (token >> 4) & 3;
        const uint32_t field = token & 15;
        if (kind == 0) {
            if (k.afterLiteral) { // the encoder never writes two literal blocks in a row
                result = kKrunBadOffset;
                break;
            }
            int64_t count = field;
            if (field == 0) {
                uint32_t v = 0;
                for (int i = 0; i < 5; ++i) {
                    if (k.ip >= k.inEnd) {
                        produced = int32_t(k.op);
                        return kKrunTruncated;
                    }
                    const uint32_t b = packed[k.ip++];
                    v |= (b & 0x7F) << (7 * i);
                    if ((b & 0x80) == 0)
                        break;
                }
                count = int64_t(v & 0x7FFFFFFF) + 16;
            }
            k.carry += (token >> 6) << k.carryBits;
            k.carryBits += 2;
            if (count > k.inEnd - k.ip) {
                result = kKrunTruncated;
                break;
            }
            if (count > k.outEnd - k.op) {
                std::memcpy(out + k.op, packed + k.ip, size_t(k.outEnd - k.op));
                k.op = k.outEnd;
                result = kKrunOverrun;
                break;
            }
            std::memcpy(out + k.op, packed + k.ip, size_t(count));
            k.ip += count;
            k.op += count;
            k.afterLiteral = true;
        } else {
            const uint32_t o = k.offsetBytes(packed, kind);
            const int64_t offset = (int64_t(((token >> 6) | (o << 2)) & 0x7FFFFF) << k.carryBits) | k.carry;
            k.carry = kind == 3 ? o >> 21 : 0;
            k.carryBits = kind == 3 ? 3 : 0;
            int64_t len;
            if (field != 0) {
                len = field + k.minMatch - 1;
            } else {
                const uint32_t b1 = packed[k.ip++];
                len = k.minMatch + 15 + b1;
                if (b1 == 255)
                    len += packed[k.ip++];
            }
            bool valid = offset <= k.op;
            if (field != 0)
                valid = valid && (k.outEnd - k.op <= kNearEnd ? len <= offset : offset >= 4);
            else if (offset < 16 || k.outEnd - (k.op + len) <= kNearEnd)
                valid = valid && len <= offset;
            if (!valid) {
                result = kKrunBadOffset;
                break;
            }
            if (len > k.outEnd - k.op) {
                copyMatch(out, k.op, offset, k.outEnd - k.op);
                k.op = k.outEnd;
                result = kKrunOverrun;
                break;
            }
            copyMatch(out, k.op, offset, len);
            k.op += len;
            k.afterLiteral = false;
        }
        if (k.ip >= stop) {
            result = k.op == k.outEnd ? int32_t(k.op) : kKrunShort;
            break;
        }
    }
    produced = int32_t(k.op);
    return result;
}

int32_t decodeKRUN1(const uint8_t* packed, uint8_t* out, int32_t packedLen, int32_t unpackedLen)
{
    if (badArgs(packed, out, packedLen, unpackedLen))
        return kKrunBadArgs;
    if (packedLen < 7)
        return kKrunTruncated;

    CKrunCursor k(packed, packedLen, unpackedLen);
    const int64_t stop = k.inEnd - 5; // a token never starts at or past this
    // Each token starts below `stop`: its at most four following header
    // bytes (three offset bytes and a length byte) lie inside the input.
    for (;;) {
        const uint32_t token = packed[k.ip++];
        const uint32_t kind = (token >> 4) & 3;
        const uint32_t field = token & 15;
        if (kind == 0) {
            if (k.afterLiteral)
                return kKrunBadOffset;
            int64_t count = field;
            if (field == 0) {
                const uint32_t b1 = packed[k.ip++];
                count = 16 + b1;
                if (b1 == 255)
                    count += packed[k.ip++];
            }
            k.carry = token >> 6;
            k.carryBits = 2;
            if (count > k.inEnd - k.ip)
                return kKrunTruncated;
            if (count > k.outEnd - k.op)
                return kKrunOverrun;
            std::memcpy(out + k.op, packed + k.ip, size_t(count));
            k.ip += count;
            k.op += count;
            k.afterLiteral = true;
        } else {
            const uint32_t v = k.offsetBytes(packed, kind);
            int64_t offset;
            if (kind < 3) {
                offset = (int64_t((v << 2) | (token >> 6)) << k.carryBits) | k.carry;
                k.carry = 0;
                k.carryBits = 0;
            } else {
                offset = int64_t(k.carry) | (int64_t(v) << k.carryBits);
                k.carry = token >> 6;
                k.carryBits = 2;
            }
            const int64_t len = field != 0 ? field + k.minMatch - 1 : k.minMatch + 15 + packed[k.ip++];
            // An offset of 0 would copy bytes not yet written.
            if (offset > k.op || (offset == 0 && len > 0))
                return kKrunBadOffset;
            if (len > k.outEnd - k.op)
                return kKrunOverrun;
            copyMatch(out, k.op, offset, len);
            k.op += len;
            k.afterLiteral = false;
        }
        if (k.ip >= stop)
            return k.op == k.outEnd ? int32_t(k.op) : kKrunShort;
    }
}

int32_t decodeKRUN(const uint8_t* packed, int32_t packedLen, uint8_t* out, int32_t unpackedLen)
{
    if (packedLen < 0)
        return kKrunBadArgs;
    if (packedLen == 0)
        return unpackedLen == 0 ? 0 : kKrunBadArgs;
    if (unpackedLen <= 0)
        return kKrunBadArgs;
    switch (packed[0] >> 4) {
    case 1:
        return decodeKRUN1(packed, out, packedLen, unpackedLen);
    case 2: {
        int32_t produced = 0;
        return decodeKRUN2(packed, out, packedLen, unpackedLen, produced);
    }
    default:
        return kKrunBadFormat;
    }
}

int64_t boundKRUN(int64_t n)
{
    if (n <= 0)
        return 16;
    const int64_t q = n / 21;
    return n + 2 * ((n - 5 * q + 15) / 16) - q + 16;
}

namespace {

// Format-2 encoder with minimum match length 5: a hash table of 64-byte
// buckets (seven entries of four input bytes and a position, used as a ring)
// and a one-step lazy choice between overlapping matches.
class CKrunEncoder {
public:
    static constexpr int64_t kMaxLen = 529;
    static constexpr int64_t kMaxDist = 0x7FFFFF;
    static constexpr uint32_t kRingWord = 15;

    CKrunEncoder(const uint8_t* in, int64_t n, uint8_t* out, int64_t capacity)
        : in_(in), n_(n), out_(out), capacity_(capacity)
    {
    }
    ~CKrunEncoder() { std::free(table_); }

    int32_t run();

private:
    struct Match {
        int64_t start;
        int64_t len;
        int64_t dist;
        int64_t end() const { return start + len; }
    };

    uint32_t load32(int64_t p) const
    {
        uint32_t v;
        std::memcpy(&v, in_ + p, 4);
        return v; // little-endian host
    }
    // Word index of p's bucket.
    uint32_t bucketOf(int64_t p) const
    {
        const uint32_t h = (load32(p) ^ 0x243F6A88u) * (uint32_t(in_[p + 4]) ^ 0x85A308D3u);
        return ((h >> 8) & (tableBytes_ - 1) & ~63u) / 4;
    }
    void enter(uint32_t bucket, int64_t p)
    {
        uint32_t* b = table_ + bucket;
        const uint32_t idx = b[kRingWord] == 0 ? 12 : b[kRingWord] - 2;
        b[idx] = load32(p);
        b[idx + 1] = uint32_t(p);
        b[kRingWord] = idx;
    }
    bool room(int64_t bytes)
    {
        if (bytes > capacity_ - op_)
            overflow_ = true;
        return !overflow_;
    }
    int64_t cost(const Match& y, int64_t anchor) const
    {
        const int64_t lits = y.start - anchor;
        const int64_t f = (y.dist >> carryBits_) >> (lits > 0 ? 2 : 0);
        return lits + (lits > 0) + 2 + (lits >= 16) + (f >= 1024) + (f >= 262144);
    }
    void literalBlock(uint32_t topBits, int64_t from, int64_t count);
    void emit(int64_t anchor, const Match& m);

    // The steps of run.
    int32_t storeShortInput();
    bool makeTable();
    int64_t encodeMatches();
    bool findMatch(int64_t p, int64_t maxLen, Match& found);
    void extendBackwards(Match& m, int64_t anchor, int64_t maxLen) const;

    const uint8_t* in_;
    int64_t n_;
    uint8_t* out_;
    int64_t capacity_;
    int64_t op_ = 0;
    uint32_t* table_ = nullptr;
    uint32_t tableBytes_ = 0;
    int64_t carryPos_ = 1;
    uint32_t carryBits_ = 0;
    bool overflow_ = false;
};

void CKrunEncoder::literalBlock(uint32_t topBits, int64_t from, int64_t count)
{
    if (!room(count + 6))
        return;
    out_[op_++] = uint8_t((topBits << 6) | (count <= 15 ? count : 0));
    if (count > 15) {
        uint64_t v = uint64_t(count - 16);
        do {
            uint8_t b = uint8_t(v & 0x7F);
            v >>= 7;
            if (v != 0)
                b |= 0x80;
            out_[op_++] = b;
        } while (v != 0);
    }
    std::memcpy(out_ + op_, in_ + from, size_t(count));
    op_ += count;
}

void CKrunEncoder::emit(int64_t anchor, const Match& m)
{
    const int64_t lits = m.start - anchor;
    const uint64_t d = uint64_t(m.dist);
    if (carryBits_ != 0)
        out_[carryPos_] |= uint8_t((d & ((1u << carryBits_) - 1)) << (8 - carryBits_));
    const uint64_t g = d >> carryBits_;
    uint64_t f = g;
    if (lits > 0) {
        literalBlock(uint32_t(g & 3), anchor, lits);
        f = g >> 2;
    }
    if (!room(6))
        return;
    const uint32_t n = 1 + (f >= 1024) + (f >= 262144);
    const int64_t l = m.len;
    const uint32_t field = l - 4 <= 15 ? uint32_t(l - 4) : 0;
    out_[op_++] = uint8_t(((f & 3) << 6) | (n << 4) | field);
    const uint64_t o = f >> 2;
    for (uint32_t i = 0; i < n; ++i)
        out_[op_++] = uint8_t(o >> (8 * i));
    carryPos_ = op_ - 1;
    carryBits_ = n == 3 ? 3 : 0;
    if (field == 0) {
        if (l <= 274) {
            out_[op_++] = uint8_t(l - 20);
        } else {
            out_[op_++] = 255;
            out_[op_++] = uint8_t(l - 275);
        }
    }
}

int32_t CKrunEncoder::run()
{
    out_[op_++] = 0x25;
    if (n_ < 16)
        return storeShortInput();
    if (!makeTable())
        return 0;
    const int64_t anchor = encodeMatches();
    literalBlock(0, anchor, n_ - anchor);
    return overflow_ ? 0 : int32_t(op_);
}

// Fewer than 16 bytes: their count and the bytes, padded to 8 bytes.
int32_t CKrunEncoder::storeShortInput()
{
    out_[op_++] = uint8_t(n_);
    std::memcpy(out_ + op_, in_, size_t(n_));
    op_ += n_;
    while (op_ < 8)
        out_[op_++] = 0;
    return int32_t(op_);
}

// A table of at least a quarter as many words as input bytes (8 KB to 8 MB),
// every entry pointing at position 0; false when it cannot be allocated.
bool CKrunEncoder::makeTable()
{
    tableBytes_ = 8192;
    while (tableBytes_ / 4 < n_ && tableBytes_ < 8388608)
        tableBytes_ *= 2;
    table_ = static_cast<uint32_t*>(std::malloc(tableBytes_));
    if (table_ == nullptr)
        return false;
    const uint32_t first = load32(0);
    for (uint32_t b = 0; b < tableBytes_ / 4; b += 16) {
        for (uint32_t e = 0; e < 14; e += 2) {
            table_[b + e] = first;
            table_[b + e + 1] = 0;
        }
        table_[b + 14] = 0;
        table_[b + kRingWord] = 0;
    }
    return true;
}

// Emits the matches up to the last 15 input bytes; returns where the literals
// that end the output start. A match found while another is held replaces
// it when it costs no more per byte; otherwise the held one goes out first.
int64_t CKrunEncoder::encodeMatches()
{
    int64_t anchor = 0;
    int64_t p = 0;
    bool pending = false;
    Match held{};
    while (p < n_ - 15 && !overflow_) {
        const int64_t maxLen = std::min(n_ - 6 - p, kMaxLen);
        Match x{};
        if (!findMatch(p, maxLen, x)) {
            ++p;
            continue;
        }
        extendBackwards(x, anchor, maxLen);
        if (!pending) {
            held = x;
            pending = true;
            ++p;
            continue;
        }
        if (cost(x, anchor) * held.len <= cost(held, anchor) * x.len) {
            emit(anchor, x);
            pending = false;
            enter(bucketOf(x.start + 4), x.start + 4);
            anchor = p = x.end();
        } else {
            emit(anchor, held);
            anchor = held.end();
            if (held.end() <= x.start) {
                held = x;
                ++p;
            } else {
                pending = false;
                p = std::max(p + 1, held.end());
            }
        }
    }
    if (pending) {
        emit(anchor, held);
        anchor = held.end();
    }
    return anchor;
}

// The longest match for p among the entries of its bucket, p entered in the
// bucket unless the match is exactly as long as its distance; true when the
// match is worth encoding.
bool CKrunEncoder::findMatch(int64_t p, int64_t maxLen, Match& found)
{
    const uint32_t bucket = bucketOf(p);
    const uint32_t ring = table_[bucket + kRingWord];
    const uint32_t here = load32(p);
    int64_t bestLen = 1;
    int64_t bestDist = 0;
    for (uint32_t i = 0; i < 7; ++i) {
        const uint32_t idx = (ring + 2 * i) % 14;
        if (table_[bucket + idx] != here)
            continue;
        const int64_t c = table_[bucket + idx + 1];
        const int64_t d = p - c;
        const int64_t cap = std::min(maxLen, d);
        int64_t len = 0;
        while (len < cap && in_[p + len] == in_[c + len])
            ++len;
        if (len > bestLen) {
            bestLen = len;
            bestDist = d;
        }
    }
    if (bestDist != bestLen)
        enter(bucket, p);
    found = Match{p, bestLen, bestDist};
    return bestDist >= 8 && bestDist <= kMaxDist && bestLen >= (bestDist >= 262144 ? 6 : 5);
}

// Grows a match backwards over equal bytes, down to the anchor at most.
void CKrunEncoder::extendBackwards(Match& m, int64_t anchor, int64_t maxLen) const
{
    if (m.start <= anchor)
        return;
    const int64_t src = m.start - m.dist;
    const int64_t limit = std::min({std::min(maxLen, m.dist) - m.len, m.start - anchor, src});
    int64_t k = 0;
    while (k < limit && in_[m.start - 1 - k] == in_[src - 1 - k])
        ++k;
    m.start -= k;
    m.len += k;
}

} // namespace

int32_t encodeKRUN(const uint8_t* in, int32_t n, uint8_t* out, int64_t capacity)
{
    if (n <= 0 || in == nullptr || out == nullptr || out == in || capacity < boundKRUN(n))
        return 0;
    CKrunEncoder encoder(in, n, out, capacity);
    return encoder.run();
}

} // namespace zel
