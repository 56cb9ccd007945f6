/*
 * Checks how the text reader decodes characters, counts lines and columns, drops comments,
 * resolves escapes and parses identifiers and strings, all on texts held in memory. A small
 * subclass opens each text under the name t.txt, so that failure messages with their positions can
 * be compared whole. Its readAll turns whatever is still unread into one printable string, while
 * other checks step through single characters and look at the position after each. Every call
 * carries on where the one before it stopped, so the order of calls on one reader is part of what
 * is tested.
 */
#include "Core/CTextReader.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;

namespace {

struct Reader : CTextReader {
    explicit Reader(const std::string& text, uint32_t encoding = kUtf8, bool noComments = false)
    {
        // The size is passed explicitly because UTF-16 and UTF-32 texts contain zero bytes.
        openData("t.txt", text.data(), uint32_t(text.size()), noComments, encoding);
    }
    // readChar up to the end; "<error message>" on a failure.
    std::string readAll()
    {
        std::string out;
        for (;;) {
            uint32_t c;
            // A failure ends the reading, with the text delivered before it kept in front: "ab\\"
            // gives "ab<Premature end of file ...>".
            if (CError* err = readChar(c))
                return out + "<" + test::takeMessage(err) + ">";
            if (c == 0)
                return out;
            // Code points from 128 up are written as decimal numbers in braces, for example {233},
            // so the expected strings stay plain ASCII.
            out += c < 128 ? std::string(1, char(c)) : std::string("{").append(std::to_string(c)).append("}");
        }
    }
};

} // namespace

TEST(TextReader, LinesColumnsAndIndentation)
{
    Reader r("ab\r\nc");
    EXPECT_EQ(r.getChar(), uint32_t('a'));
    EXPECT_TRUE(r.isLineStartChar());
    EXPECT_EQ(r.getChar(), uint32_t('b'));
    EXPECT_EQ(r.getChar(), uint32_t('c')); // line feeds are dropped after opening
    EXPECT_EQ(r.line(), 2u);
    EXPECT_EQ(r.pos(), 1u);
    EXPECT_TRUE(r.isLineStartChar());
    EXPECT_EQ(r.getChar(), 0u);

    Reader indent("  \t x\ty\n\t z");
    EXPECT_EQ(indent.getChar(), uint32_t('x'));
    EXPECT_EQ(indent.pos(), 6u); // blanks 1-2, tab to 4, blank 5
    EXPECT_EQ(indent.getChar(), uint32_t('\t'));
    // Tabs stop at multiples of 4, and a tab is reported at the column it reaches: the one after x
    // starts at column 7 and ends at 8.
    EXPECT_EQ(indent.pos(), 8u);
    EXPECT_EQ(indent.getChar(), uint32_t('y'));
    EXPECT_EQ(indent.pos(), 9u);
    // The setting can change in the middle of a text. The line feed is now delivered, but the
    // indentation after it is still dropped and still counted: tab to 4, blank 5, z at 6.
    indent.setSkipNewlines(false);
    EXPECT_EQ(indent.getChar(), uint32_t('\n'));
    EXPECT_EQ(indent.getChar(), uint32_t('z'));
    EXPECT_EQ(indent.line(), 2u);
    EXPECT_EQ(indent.pos(), 6u);

    Reader empty("");
    EXPECT_EQ(empty.getChar(), 0u);
    // Reading on after the end gives the end again.
    EXPECT_EQ(empty.readAll(), "");
}

TEST(TextReader, Encodings)
{
    EXPECT_EQ(Reader("A\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5").readAll(), "A{233}{8364}{127925}");
    // The literal is split because b and c are hexadecimal digits and would otherwise be taken
    // into the escapes before them.
    EXPECT_EQ(Reader("a\x80"
                     "b\xff"
                     "c")
                  .readAll(),
              "a{65533}b{65533}c"); // each malformed sequence reads as one replacement character
    // A sequence cut off by the end of the text is replaced as a whole: two bytes, one
    // replacement.
    EXPECT_EQ(Reader("ab\xe2\x82").readAll(), "ab{65533}");
    // These bytes would encode the surrogate D800. A0 may not follow ED, so each of the three
    // bytes is malformed by itself.
    EXPECT_EQ(Reader("\xed\xa0\x80!").readAll(), "{65533}{65533}{65533}!"); // no surrogate gets through
    EXPECT_EQ(Reader("a\xc3\xa9", CTextReader::kBytes).readAll(), "a{195}{169}");
    // Unlike in UTF-8, a surrogate without its partner is passed on as it is (D83C is 55356). The
    // added "x" is half a unit and is dropped.
    const char16_t w16[] = {u'h', 0xD83C, u'i'};
    EXPECT_EQ(Reader(std::string(reinterpret_cast<const char*>(w16), 6) + "x", CTextReader::kUtf16).readAll(),
              "h{55356}i");
    const char32_t w32[] = {U'o', 0x1F3B5, U'k'};
    EXPECT_EQ(Reader(std::string(reinterpret_cast<const char*>(w32), 12) + "zz", CTextReader::kUtf32).readAll(),
              "o{127925}k");
}

TEST(TextReader, Comments)
{
    EXPECT_EQ(Reader("a/b").readAll(), "a/b");
    EXPECT_EQ(Reader("a/*x*/b").readAll(), "ab");
    // The blank before the comment stays, so the words do not run together.
    EXPECT_EQ(Reader("a /* x **/   b").readAll(), "a b"); // blanks after a comment are dropped
    EXPECT_EQ(Reader("a// note\nb").readAll(), "ab");
    EXPECT_EQ(Reader("a//$ directive\nb").readAll(), "ab");
    EXPECT_EQ(Reader("a/").readAll(), "a/");
    EXPECT_EQ(Reader("a/*b*/c", CTextReader::kUtf8, true).readAll(), "a/*b*/c");
    // The position is that of the comment's opening, not of the end of the text where it was found
    // to be unfinished.
    EXPECT_EQ(Reader("x\n  /* open").readAll(), "x<Unfinished comment (file 't.txt', line 2, pos 3).>");

    // The "/" delivered before a non-comment keeps its own position.
    Reader r("ab/c");
    uint32_t c;
    ASSERT_OK(r.readChar(c));
    ASSERT_OK(r.readChar(c));
    ASSERT_OK(r.readChar(c));
    EXPECT_EQ(c, uint32_t('/'));
    EXPECT_EQ(r.pos(), 3u);
    // The c was already looked at to rule out a comment; it must still be delivered, and with its
    // own column.
    ASSERT_OK(r.readChar(c));
    EXPECT_EQ(c, uint32_t('c'));
    EXPECT_EQ(r.pos(), 4u);
}

TEST(TextReader, DirectiveHook)
{
    struct Directives : Reader {
        using Reader::Reader;
        CError* processDirective() override
        {
            CString word;
            if (CError* err = parseId(word, nullptr))
                return err;
            seen += word.toStdString() + ";";
            return CTextReader::processDirective();
        }
        std::string seen;
    };
    // No comment starts inside a directive line.
    Directives r("a\n//$first/*x\nb //$second\nc");
    EXPECT_EQ(r.readAll(), "ab c");
    EXPECT_EQ(r.seen, "first;second;");
}

TEST(TextReader, Escapes)
{
    EXPECT_EQ(Reader("\\x41z").readAll(), "Az");
    EXPECT_EQ(Reader("\\u0041\\U0001F3B5").readAll(), "A{127925}");
    // A character without a special meaning stands for itself after a backslash, as q does here.
    EXPECT_EQ(Reader("\\b\\n\\r\\t\\\\\\\"\\/\\q").readAll(), "\b\n\r\t\\\"/q");
    EXPECT_EQ(Reader("\\/* not a comment").readAll(), "/* not a comment");
    // Only the low 32 bits remain: 0x1234567890 becomes 0x34567890, which is 878082192.
    EXPECT_EQ(Reader("\\x1234567890").readAll(), "{878082192}"); // wraps to 32 bits
    EXPECT_EQ(Reader("\\u004g").readAll(), "<Invalid hexadecimal value (file 't.txt', line 1, pos 1).>");
    EXPECT_EQ(Reader("ab\\xg").readAll(), "ab<Empty hexadecimal value (file 't.txt', line 1, pos 3).>");
    EXPECT_EQ(Reader("ab\\").readAll(), "ab<Premature end of file (file 't.txt', line 1, pos 3).>");
}

TEST(TextReader, LineContinuation)
{
    // With significant line feeds, a backslash before a blank or before the
    // line feed joins the next line (its indentation dropped) and no other.
    for (const char* text : {"a\\ \n   b\nc\nd", "a\\\n   b\nc\nd", "a\\\r\n   b\nc\nd"}) {
        Reader r(text);
        // By default line feeds are dropped anyway, and a joined line would look the same as any
        // other.
        r.setSkipNewlines(false);
        EXPECT_EQ(r.readAll(), "ab\nc\nd") << text;
    }
}

TEST(TextReader, ParseId)
{
    Reader r("  _a1 rest");
    CString id;
    CTextReader::CPosition where;
    ASSERT_OK(r.parseId(id, &where));
    EXPECT_EQ(id, "_a1");
    EXPECT_EQ(where.pos, 3u);
    // The position points to the reader's own file name, so it must not be used after the reader
    // is gone.
    EXPECT_EQ(where.fileName, &r.fileName());
    EXPECT_EQ(r.getChar(), uint32_t(' ')); // the blank is left

    // The further arguments are code points allowed in addition to the usual ones; "-" is not
    // among them.
    Reader extras("a.b-c\xc3\xa9!");
    ASSERT_OK(extras.parseId(id, nullptr, '.', 0xE9));
    EXPECT_EQ(id, "a.b"); // "-" ends it
    Reader wide("\xe2\x82\xac", CTextReader::kUtf8);
    // The euro sign does not fit into 8 bits, so the result has to be a wide string.
    ASSERT_OK(wide.parseId(id, nullptr, 0x20AC));
    EXPECT_TRUE(id.isWide());
    Reader atEnd("abc");
    ASSERT_OK(atEnd.parseId(id, nullptr));
    EXPECT_EQ(id, "abc");

    CString partial;
    Reader digit("  1a");
    // The message gives the character's decimal code: 49 is "1", which may continue an identifier
    // but not start one.
    EXPECT_ERROR(digit.parseId(partial, nullptr), "Invalid character '49' encountered (file 't.txt', line 1, pos 3).");
    Reader lineEnd("\nab");
    // parseId does not cross a line end to find its identifier, although readChar would drop the
    // line feed.
    EXPECT_ERROR(lineEnd.parseId(partial, nullptr), "Premature end of file (file 't.txt', line 1, pos 1).");
    Reader none("  ;");
    EXPECT_ERROR(none.parseId(partial, nullptr), "Premature end of file (file 't.txt', line 1, pos 3).");
}

TEST(TextReader, ParseStr)
{
    struct Case {
        const char* text;
        // Also accepts a bare word, in which "-" is allowed: "abc-1;" gives "abc-1" and leaves
        // ";".
        bool allowUnquoted;
        const char* result; // the string, or the failure's message
        const char* rest;   // what readAll delivers afterwards
    };
    // Neighbouring strings are joined only if they use the same quote, so "ab" 'cd' stops after
    // ab. Blanks are used up while looking for a further piece, which is why the rest is "x" and
    // not " x". Inside quotes the other quote and "//" are ordinary text.
    const Case cases[] = {
        {"\"ab\" \"cd\";", false, "abcd", ";"},
        {"\"ab\"\n  \"cd\" x", false, "abcd", "x"}, // line feeds are not significant by default
        {"\"ab\" 'cd'", false, "ab", "'cd'"},
        {"'it\"s' 'x'", false, "it\"sx", ""},
        {"\"a\\\"b // c\"", false, "a\"b // c", ""},
        {"\"a\\n\\x42\"", false, "a\nB", ""}, // an escaped line feed is part of the string
        {"\"a\\ \n    b\"", false, "ab", ""},
        {"\"abc", false, "Premature end of file when reading string (file 't.txt', line 1, pos 4).", ""},
        {"\"ab\ncd\"", false, "Unfinished line when reading string (file 't.txt', line 1, pos 4).", ""},
        {"  abc", false, "String's starting quote expected (file 't.txt', line 1, pos 3).", ""},
        {"  abc-1;", true, "abc-1", ";"},
        {"x_2\ny", true, "x_2", "y"},
    };
    for (const Case& c : cases) {
        Reader r(c.text);
        CString s;
        CTextReader::CPosition where;
        CError* err = r.parseStr(s, &where, c.allowUnquoted);
        // String and message share one column, so a row also fails if an error comes where a
        // string was expected, or the reverse.
        EXPECT_EQ(err ? test::takeMessage(err) : s.toStdString(), c.result) << c.text;
        // After a failure the rest is not compared.
        if (err == nullptr) {
            EXPECT_EQ(r.readAll(), c.rest) << c.text;
        }
    }

    Reader pos("x = \"v\"");
    CString id, value;
    CTextReader::CPosition where;
    ASSERT_OK(pos.parseId(id, nullptr));
    uint32_t eq;
    ASSERT_OK(pos.readChar(eq)); // the blank
    ASSERT_OK(pos.readChar(eq));
    EXPECT_EQ(eq, uint32_t('='));
    ASSERT_OK(pos.parseStr(value, &where, false));
    EXPECT_EQ(value, "v");
    // The position is that of the opening quote: x 1, blank 2, "=" 3, blank 4, quote 5.
    EXPECT_EQ(where.pos, 5u);
}
