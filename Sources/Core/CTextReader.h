#pragma once
// Character-level tokenizer for configuration-like text files. The whole file
// is loaded into memory and decoded (UTF-8, 16-bit or 32-bit units in machine
// order, or single bytes); characters come out with their line and column,
// without carriage returns and without the indentation of lines. readChar also
// drops block comments ("/*" to "*/"), line comments ("//"), hands directive
// lines ("//$") to processDirective and resolves backslash escapes.
//
// Line feeds are not delivered by default; the parse operations make them
// significant while they run. Every failure names the file, line and column.

#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CCheckedObject.h"
#include "Core/CError.h"
#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CFileReader;

class CTextReader : public CCheckedObject {
public:
    enum Encoding : uint32_t { kUtf8 = 0, kUtf16 = 1, kUtf32 = 2, kBytes = 3 };

    // Where a parsed item began.
    struct CPosition {
        uint32_t line = 0;
        uint32_t pos = 0;
        const CString* fileName = nullptr;
    };

    CTextReader();
    ~CTextReader() override = default;
    CTextReader(const CTextReader&) = delete;
    CTextReader& operator=(const CTextReader&) = delete;

    // Loads the whole file; the file may be closed afterwards.
    CError* open(CFileReader& file, bool noComments, uint32_t encoding);
    // Takes a copy of the text as if it were the whole of the named file.
    void openData(const CString& name, const void* bytes, uint32_t size, bool noComments, uint32_t encoding);

    // The next character after carriage returns, indentation and (unless
    // line feeds are significant) line feeds are dropped; 0 at the end.
    uint32_t getChar();
    // Like getChar, with comments, directives and escapes handled.
    CError* readChar(uint32_t& c);
    CError* skipCommentBlock(uint32_t line, uint32_t pos);
    // `count` 4 or 8 digits exactly, or -1 for at least one.
    CError* readHex(int32_t count, uint32_t& value, uint32_t line, uint32_t pos);
    // Letters, "_", `extra1` and `extra2` (0: none) and, after the first
    // character, digits.
    CError* parseId(CString& id, CPosition* where, uint32_t extra1 = 0, uint32_t extra2 = 0);
    // One or more adjacent quoted literals joined; with `allowUnquoted` an
    // unquoted item as parseUnquoted reads it.
    CError* parseStr(CString& text, CPosition* where, bool allowUnquoted);
    // Letters, digits, "-" and "_" up to the line's end.
    CError* parseUnquoted(CString& text, CPosition* where);

    // Runs on a "//$" line after the "$"; the default skips the rest of the
    // line.
    virtual CError* processDirective();

    const CString& fileName() const { return fileName_; }
    uint32_t line() const { return line_; }
    uint32_t pos() const { return pos_; }
    bool isLineStartChar() const { return isLineStartChar_ != 0; }
    bool lastEscaped() const { return lastEscaped_ != 0; }
    // Line feeds delivered (false) or dropped (true) from now on.
    void setSkipNewlines(bool skip)
    {
        skipNewlines_ = skip;
        skipNextNewline_ = skip;
    }

protected:
    // Gives a character back with the place it was read at.
    void pushBack(uint32_t c, uint32_t line, uint32_t pos, bool isLineStartChar);
    // The file's text has been loaded into data_: chooses the decoder and
    // resets the reading state.
    void start(bool noComments, uint32_t encoding);

    CString fileName_;
    CBuffer data_;

private:
    struct CPushed {
        uint32_t c;
        uint32_t line;
        uint32_t pos;
        uint8_t isLineStartChar;
    };

    // The steps of readChar. After a '/': a comment or a directive line,
    // dropped (readOn set), or else the '/' itself. After "//": the directive
    // or the rest of the line. After a '\\': the escaped character, or a line
    // continuation (readOn set). An error gains one location line on its way
    // out of readChar, as it did when these steps were one function.
    CError* readAfterSlash(uint32_t& out, bool& readOn);
    CError* readLineComment();
    CError* readEscape(uint32_t& out, bool& readOn);

    uint32_t decodeUtf8();
    // 16-bit and 32-bit units in machine order, single bytes.
    template<typename T> uint32_t decodeUnit();
    CError* positionError(const char* path, int32_t sourceLine, const char* message, uint32_t line, uint32_t pos) const;
    // Line feeds significant; returns the former skipNewlines.
    uint8_t takeNewlines()
    {
        const uint8_t saved = skipNewlines_;
        skipNewlines_ = skipNextNewline_ = 0;
        return saved;
    }
    void restoreNewlines(uint8_t saved) { skipNewlines_ = skipNextNewline_ = saved; }

    uint8_t atLineStart_ = 1;
    uint8_t noComments_ = 0;
    uint8_t isLineStartChar_ = 0;
    uint32_t (CTextReader::*source_)() = &CTextReader::decodeUtf8;
    const uint8_t* cursor_ = nullptr;
    uint32_t bytesLeft_ = 0;
    uint32_t line_ = 1;
    uint32_t pos_ = 0;
    uint8_t newlinePending_ = 0;
    uint8_t afterNewline_ = 1;
    uint8_t inDirective_ = 0;
    uint8_t skipNextNewline_ = 1;
    uint8_t skipNewlines_ = 1;
    uint8_t lastEscaped_ = 0;
    CArray<CPushed, 4> pushed_;
};

} // namespace zel
