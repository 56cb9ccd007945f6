/*
 * Turns a text held in memory into characters, identifiers and strings, with a line and column for
 * error messages. A decoder chosen by encoding feeds getChar, which tracks positions and drops
 * indentation and unwanted line feeds; readChar adds comments and escapes on top, and the parse
 * methods build items from readChar. A character read too far goes back through pushBack together
 * with its position. Methods that must see line feeds bracket their work with takeNewlines and
 * restoreNewlines, and the character 0 means the end of the text at every level.
 */
#include "Core/CTextReader.h"

#include "Core/CFileReader.h"

#include <cstring>

namespace zel {

namespace {

bool isAsciiLetter(uint32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(uint32_t c)
{
    return c >= '0' && c <= '9';
}

} // namespace

CTextReader::CTextReader() = default;

CError* CTextReader::open(CFileReader& file, bool noComments, uint32_t encoding)
{
    fileName_ = file.getName();
    int32_t size = 0;
    if (CError* err = file.getSizeInt(size))
        return CError::add(err, ZEL_HERE);
    // The whole file is read at once, so decoding never goes back to the file.
    data_.setSize(uint32_t(size));
    if (CError* err = file.read(data_.data(), size))
        return CError::add(err, ZEL_HERE);
    start(noComments, encoding);
    return nullptr;
}

void CTextReader::openData(const CString& name, const void* bytes, uint32_t size, bool noComments, uint32_t encoding)
{
    fileName_ = name;
    data_.assign(bytes, size);
    start(noComments, encoding);
}

// Puts the reader at the first character for both open and openData. Line feeds are dropped by
// default, and the first line's indentation is dropped like that of any other line.
void CTextReader::start(bool noComments, uint32_t encoding)
{
    noComments_ = noComments ? 1 : 0;
    switch (encoding) {
    case kUtf8:
        source_ = &CTextReader::decodeUtf8;
        break;
    case kUtf32:
        source_ = &CTextReader::decodeUnit<uint32_t>;
        break;
    case kBytes:
        source_ = &CTextReader::decodeUnit<uint8_t>;
        break;
    default:
        source_ = &CTextReader::decodeUnit<uint16_t>;
        break;
    }
    cursor_ = data_.data();
    bytesLeft_ = data_.size();
    atLineStart_ = 1;
    line_ = 1;
    // Column 0 lies before the first character; getChar counts up first, so that character gets
    // column 1.
    pos_ = 0;
    newlinePending_ = 0;
    afterNewline_ = 1;
    inDirective_ = 0;
    skipNextNewline_ = 1;
    skipNewlines_ = 1;
    pushed_.clear();
}

// ---------------------------------------------------------------- decoders

uint32_t CTextReader::decodeUtf8()
{
    if (bytesLeft_ == 0)
        return 0;
    // Text files are written by people: a malformed sequence reads as one
    // replacement character.
    const Utf8Sequence s = readUtf8Sequence(cursor_, bytesLeft_);
    cursor_ += s.length;
    bytesLeft_ -= s.length;
    return s.valid ? s.codePoint : kReplacementCharacter;
}

template<typename T> uint32_t CTextReader::decodeUnit()
{
    // An incomplete unit at the end is ignored: 5 bytes of 16-bit text give two characters and
    // then the end.
    if (bytesLeft_ < sizeof(T))
        return 0;
    T unit;
    // Copied bytewise because the cursor need not be aligned for T. The unit is taken in the
    // machine's byte order, and 16-bit surrogates are not combined.
    std::memcpy(&unit, cursor_, sizeof(T));
    cursor_ += sizeof(T);
    bytesLeft_ -= uint32_t(sizeof(T));
    return unit;
}

// ---------------------------------------------------------------- characters

void CTextReader::pushBack(uint32_t c, uint32_t line, uint32_t pos, bool isLineStartChar)
{
    *pushed_.addEmpty() = CPushed{c, line, pos, uint8_t(isLineStartChar ? 1 : 0)};
}

uint32_t CTextReader::getChar()
{
    for (;;) {
        uint32_t c;
        if (!pushed_.isEmpty()) {
            const CPushed p = pushed_[pushed_.count() - 1];
            pushed_.removeAt(pushed_.count() - 1);
            c = p.c;
            line_ = p.line;
            pos_ = p.pos;
            // Lets the character report the same line-start state on its second reading.
            afterNewline_ = p.isLineStartChar;
        } else {
            c = (this->*source_)();
            // Returned before the position moves, so an error at the end names the place of the
            // last character.
            if (c == 0)
                return 0;
            if (newlinePending_) {
                ++line_;
                pos_ = 1;
                newlinePending_ = 0;
            } else {
                ++pos_;
            }
        }
        if (c == '\r')
            continue;
        isLineStartChar_ = afterNewline_;
        if (c == '\t') {
            // A tab ends on the next multiple of 4: from column 2 it goes to 4, from 5 to 8. A
            // multiple of 4 stays as it is, so a tab that was pushed back keeps its column when
            // read again.
            pos_ = (pos_ + 3) / 4 * 4;
            // afterNewline_ is left set here and for leading blanks, so the first visible
            // character of an indented line still counts as its line start.
            if (atLineStart_)
                continue;
            afterNewline_ = 0;
            return c;
        }
        if (c == '\n') {
            newlinePending_ = afterNewline_ = atLineStart_ = 1;
            const bool drop = skipNextNewline_ != 0;
            // The one-time skip falls back to the general setting: with skipNewlines_ at 0, a set
            // skipNextNewline_ drops exactly one line feed and the next is handed out.
            skipNextNewline_ = skipNewlines_;
            if (drop)
                continue;
            return c;
        }
        if (c == ' ' && atLineStart_)
            continue;
        atLineStart_ = 0;
        afterNewline_ = 0;
        return c;
    }
}

CError* CTextReader::positionError(const char* path, int32_t sourceLine, const char* message, uint32_t line,
                                   uint32_t pos) const
{
    return CError::add(nullptr, path, sourceLine, CString::empty(), message, fileName_, CString::fromInt(int32_t(line)),
                       CString::fromInt(int32_t(pos)));
}

// Loops because a comment or a continued line yields no character of its own; readOn asks for the
// next one. lastEscaped_ tells parseStr whether a quote or line feed was written as an escape.
CError* CTextReader::readChar(uint32_t& out)
{
    for (;;) {
        const uint32_t c = getChar();
        bool readOn = false;
        CError* err = nullptr;
        if (c == '/' && !noComments_ && !inDirective_) {
            err = readAfterSlash(out, readOn);
        } else if (c == '\\') {
            err = readEscape(out, readOn);
        } else {
            lastEscaped_ = 0;
            out = c;
        }
        if (err != nullptr || !readOn)
            return err;
    }
}

CError* CTextReader::readAfterSlash(uint32_t& out, bool& readOn)
{
    const uint32_t line = line_, pos = pos_;
    const uint8_t lineStart = isLineStartChar_;
    // A line feed after the slash has to be seen; if it were dropped, a "/" ending one line and a
    // "/" starting the next would pass for a comment.
    const uint8_t saved = takeNewlines();
    const uint32_t c2 = getChar();
    if (c2 != '*' && c2 != '/') {
        // no comment: the '/' itself, at its own place; the next character
        // goes back
        pushBack(c2, line_, pos_, isLineStartChar_ != 0);
        restoreNewlines(saved);
        // Back to the slash's own position: for "/a" at column 7 the caller sees 7, while the "a"
        // waiting in pushed_ carries 8.
        line_ = line;
        pos_ = pos;
        isLineStartChar_ = lineStart;
        lastEscaped_ = 0;
        out = '/';
        return nullptr;
    }
    CError* err = c2 == '*' ? skipCommentBlock(line, pos) : readLineComment();
    if (err != nullptr)
        return CError::add(err, ZEL_HERE);
    restoreNewlines(saved);
    readOn = true;
    return nullptr;
}

CError* CTextReader::readLineComment()
{
    uint32_t c = getChar();
    if (c == '$') {
        inDirective_ = 1;
        CError* err = processDirective();
        inDirective_ = 0;
        return err;
    }
    // The line feed is consumed as part of the comment and does not reach readChar's caller.
    while (c != '\n' && c != 0)
        c = getChar();
    return nullptr;
}

CError* CTextReader::readEscape(uint32_t& out, bool& readOn)
{
    const uint32_t line = line_, pos = pos_;
    // The line feed must be visible here too, or the first character of the next line would be
    // taken as the escaped one.
    const uint8_t saved = takeNewlines();
    const uint32_t c = getChar();
    restoreNewlines(saved);
    lastEscaped_ = 1;
    switch (c) {
    case 'b':
        out = 8;
        return nullptr;
    case 'n':
        out = '\n';
        return nullptr;
    case 'r':
        out = '\r';
        return nullptr;
    case 't':
        out = '\t';
        return nullptr;
    case 'x':
    case 'u':
    case 'U':
        if (CError* err = readHex(c == 'x' ? -1 : c == 'u' ? 4 : 8, out, line, pos))
            return CError::add(err, ZEL_HERE);
        return nullptr;
    case ' ':
    case '\t':
        // The line goes on at the next one: its line feed is dropped.
        skipNextNewline_ = 1;
        readOn = true;
        return nullptr;
    // getChar has marked a new line, so its indentation is dropped as well: "ab\", line feed, "
    // cd" reads as "abcd".
    case '\n':
        // The escape took the line feed itself: the line goes on.
        readOn = true;
        return nullptr;
    case 0:
        return positionError(ZEL_HERE,
                             "@zelstr_CTextReader_readChar_PrematureEOF Premature end of file "
                             "(file '%1', line %2, pos %3).",
                             line, pos);
    default:
        out = c;
        return nullptr;
    }
}

CError* CTextReader::skipCommentBlock(uint32_t line, uint32_t pos)
{
    uint32_t c = getChar();
    for (;;) {
        if (c == 0) {
            return positionError(ZEL_HERE,
                                 "@zelstr_CTextReader_skipCommentBlock_UnfinishedComment Unfinished "
                                 "comment (file '%1', line %2, pos %3).",
                                 line, pos);
        }
        if (c == '*') {
            do
                c = getChar();
            while (c == '*');
            if (c == '/') {
                // Blanks after the comment are dropped like indentation.
                atLineStart_ = 1;
                return nullptr;
            }
            continue; // look at c again
        }
        c = getChar();
    }
}

// A negative count means one digit or more, ended by the first other character, which goes back:
// "\x41g" gives 65 and leaves "g". Beyond eight digits only the last eight remain in the 32-bit
// value.
CError* CTextReader::readHex(int32_t count, uint32_t& value, uint32_t line, uint32_t pos)
{
    uint32_t v = 0;
    int32_t digits = 0;
    for (;;) {
        const uint32_t c = getChar();
        const int32_t d = hexDigitValue(c);
        if (d >= 0) {
            v = v * 16 + uint32_t(d);
            if (++digits == count) {
                value = v;
                return nullptr;
            }
            continue;
        }
        if (count < 0 && digits > 0) {
            pushBack(c, line_, pos_, isLineStartChar_ != 0);
            value = v;
            return nullptr;
        }
        if (count >= 0)
            return positionError(ZEL_HERE,
                                 "@zelstr_CTextReader_readHex_InvalidHexValue Invalid hexadecimal value "
                                 "(file '%1', line %2, pos %3).",
                                 line, pos);
        return positionError(ZEL_HERE,
                             "@zelstr_CTextReader_readHex_EmptyHexValue Empty hexadecimal value (file "
                             "'%1', line %2, pos %3).",
                             line, pos);
    }
}

// ---------------------------------------------------------------- items

CError* CTextReader::parseId(CString& id, CPosition* where, uint32_t extra1, uint32_t extra2)
{
    id.clear();
    const uint8_t saved = takeNewlines();
    // Drops blanks before the identifier. The first character read clears the flag, so a later
    // blank ends the identifier.
    atLineStart_ = 1;
    for (;;) {
        uint32_t c;
        if (CError* err = readChar(c))
            return CError::add(err, ZEL_HERE);
        // The position points at the reader's own file name and must not outlive the reader.
        if (id.isEmpty() && where != nullptr)
            *where = CPosition{line_, pos_, &fileName_};
        if (isDigit(c)) {
            // The message gets the character's code as a number, so a leading "7" is shown as 55.
            if (id.isEmpty())
                return CError::add(nullptr, ZEL_HERE, CString::empty(),
                                   "@zelstr_CTextReader_parseId_InvalidChar Invalid character '%1' encountered "
                                   "(file '%2', line %3, pos %4).",
                                   CString::fromInt(int32_t(c)), fileName_, CString::fromInt(int32_t(line_)),
                                   CString::fromInt(int32_t(pos_)));
            id.appendCodePoint(c);
            continue;
        }
        // An extra of 0 means none; without the test for 0 the end of the text would match it and
        // be appended forever.
        if (isAsciiLetter(c) || c == '_' || (c != 0 && (c == extra1 || c == extra2))) {
            id.appendCodePoint(c);
            continue;
        }
        if (id.isEmpty())
            return positionError(ZEL_HERE,
                                 "@zelstr_CTextReader_parseId_prematureEOF Premature end of file (file "
                                 "'%1', line %2, pos %3).",
                                 line_, pos_);
        // A line feed that ends the identifier is dropped if the caller was skipping line feeds;
        // otherwise it goes back for the caller to see.
        if (!(c == '\n' && saved))
            pushBack(c, line_, pos_, isLineStartChar_ != 0);
        restoreNewlines(saved);
        return nullptr;
    }
}

// Joins neighbouring literals that use the same quote: "ab" "cd" gives abcd. A literal in the
// other quote is not joined; its quote goes back and ends the string.
CError* CTextReader::parseStr(CString& text, CPosition* where, bool allowUnquoted)
{
    text.clear();
    const uint8_t savedNoComments = noComments_;
    const uint8_t saved = takeNewlines();
    uint32_t quote = '"';
    int32_t literals = 0;
    for (;;) {
        atLineStart_ = 1;
        uint32_t c;
        if (CError* err = readChar(c))
            return CError::add(err, ZEL_HERE);
        if ((c == '"' || c == '\'') && (literals == 0 || c == quote)) {
            if (literals == 0) {
                quote = c;
                if (where != nullptr)
                    *where = CPosition{line_, pos_, &fileName_};
            }
            ++literals;
            // Keeps "//" inside a literal as text. The caller's setting returns after the closing
            // quote, so comments may stand between literals.
            noComments_ = 1;
            for (;;) {
                CError* err = readChar(c);
                if (err == nullptr && c == quote && !lastEscaped_)
                    break;
                if (err == nullptr && c == 0)
                    err = positionError(ZEL_HERE,
                                        "@zelstr_CTextReader_parseStr_PrematureEOF Premature end of file "
                                        "when reading string (file '%1', line %2, pos %3).",
                                        line_, pos_);
                // An escaped line feed ("\n") is a character of the string.
                if (err == nullptr && c == '\n' && !lastEscaped_)
                    err = positionError(ZEL_HERE,
                                        "@zelstr_CTextReader_parseStr_UnfinishedLine Unfinished line when "
                                        "reading string (file '%1', line %2, pos %3).",
                                        line_, pos_);
                // Single exit for every failure within a literal, so that noComments_ is restored
                // before the error leaves.
                if (err != nullptr) {
                    noComments_ = savedNoComments;
                    return CError::add(err, ZEL_HERE);
                }
                text.appendCodePoint(c);
            }
            noComments_ = savedNoComments;
            continue;
        }
        if (literals == 0) {
            if (!allowUnquoted)
                return positionError(ZEL_HERE,
                                     "@zelstr_CTextReader_parseStr_StringStartExpected String's starting "
                                     "quote expected (file '%1', line %2, pos %3).",
                                     line_, pos_);
            // parseUnquoted reads this first character again, so it goes through the same test as
            // the rest.
            pushBack(c, line_, pos_, isLineStartChar_ != 0);
            CError* err = parseUnquoted(text, where);
            if (err != nullptr)
                return CError::add(err, ZEL_HERE);
            restoreNewlines(saved);
            return nullptr;
        }
        // The next literal may stand on a later line only if the caller was skipping line feeds;
        // else the line feed ends the string and goes back.
        if (c == '\n' && saved)
            continue;
        pushBack(c, line_, pos_, isLineStartChar_ != 0);
        restoreNewlines(saved);
        return nullptr;
    }
}

// Takes letters, digits, "-" and "_"; "3.5" gives "3" and leaves the point for the next read. The
// result may be empty, which is no error here.
CError* CTextReader::parseUnquoted(CString& text, CPosition* where)
{
    text.clear();
    const uint8_t saved = takeNewlines();
    // Called from parseStr, the current position is already that of the pushed-back first
    // character.
    if (where != nullptr)
        *where = CPosition{line_, pos_, &fileName_};
    for (;;) {
        uint32_t c;
        if (CError* err = readChar(c))
            return CError::add(err, ZEL_HERE);
        // Unlike in parseId, the line feed that ends the text is consumed even when the caller
        // wants line feeds.
        if (c == 0 || c == '\n')
            break;
        if (isAsciiLetter(c) || isDigit(c) || c == '-' || c == '_') {
            text.appendCodePoint(c);
            continue;
        }
        pushBack(c, line_, pos_, isLineStartChar_ != 0);
        break;
    }
    restoreNewlines(saved);
    return nullptr;
}

CError* CTextReader::processDirective()
{
    for (uint32_t c = getChar(); c != '\n' && c != 0; c = getChar()) {}
    return nullptr;
}

} // namespace zel
