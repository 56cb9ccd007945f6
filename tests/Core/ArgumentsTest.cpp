/*
 * Feeds made-up command lines to CArguments and checks the values it stores, its error texts and
 * the usage it prints. The Tool fixture registers one set of arguments, puts a program path in
 * front of the given line and hands both to the parser; check() then runs the parse and keeps the
 * printed text, and the tests read the results from `a` and `printed`. Two tests skip the fixture
 * and call parseArgValue, printParagraph and printWord directly, to reach single character and
 * column limits.
 */
#include "Core/CArguments.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace zel;

namespace {

// A tool with a required input file, an output option, a bool flag, a count
// and a folder; `line` is the command line after the program name.
class Tool {
public:
    explicit Tool(std::vector<const char*> line, bool twoRequired = false)
    {
        a.addRequired("input", CArguments::kFile, "The file to read.");
        // Required arguments are matched from left to right, so this one takes the second
        // free-standing argument and has index 1 in requiredText.
        if (twoRequired)
            a.addRequired("name", CArguments::kCIdent, "The symbol to define.");
        // The parameters are long name, short name, type, default and help text; "dir" has no
        // short name. The help lists options in the order of these calls, after its own -h entry,
        // so moving one breaks the line indexes in HelpPrintsDetails.
        a.addOption("output", "o", CArguments::kFileOrEmpty, "", "Where to write.");
        a.addOption("flag", "f", CArguments::kBool, "false", "Switches something on.");
        a.addOption("count", "n", CArguments::kInt, "3", "How many.");
        a.addOption("dir", "", CArguments::kFolder, "", "A folder.");
        a.addOption("gain", "g", CArguments::kDouble, "0.5", "A gain.");
        a.description = "Reads a file and writes another one.";
        a.dateText = "Oct 05 2025";
        a.author = "The Authors";
        // Element 0 is the program path, which makes the first real argument position 1. The usage
        // text shows only its last part, "sometool".
        line.insert(line.begin(), "/usr/bin/sometool");
        a.setCommandLine(int(line.size()), line.data());
    }

    // check with standard output captured; the message of a failure (empty
    // for a record without text), or "ok".
    std::string check()
    {
        testing::internal::CaptureStdout();
        CError* err = a.check();
        printed = testing::internal::GetCapturedStdout();
        // A printed usage also ends the check with a non-null record, one without text. It must
        // stay distinct from success, hence "" for the one and "ok" for the other.
        return err == nullptr ? "ok" : test::takeMessage(err);
    }

    CArguments a;
    std::string printed;
};

// Blank lines are kept as empty strings, which the tests that index into the result rely on. The
// newline that ends the text adds no extra entry.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(Arguments, ParsesOptionsAnywhere)
{
    // Covers each way to write a value: attached to a short name, in the next argument, after "=",
    // and with blanks around "=". The blanks around " in.txt " are trimmed too, and a bool option
    // without a value becomes true.
    Tool t({"-oout", " in.txt ", "--flag", "-n", "12", "--dir=a\\b", "--gain = 2.25"});
    ASSERT_EQ(t.check(), "ok");
    ASSERT_EQ(t.a.args.count(), 1);
    EXPECT_EQ(t.a.requiredText(0), "in.txt");
    EXPECT_EQ(t.a.requiredDef(0).position, 2);
    EXPECT_EQ(t.a.optionText("output"), "out");
    EXPECT_EQ(t.a.option("o")->position, 1);
    EXPECT_TRUE(t.a.optionBool("flag"));
    EXPECT_EQ(t.a.optionInt("count"), 12);
    EXPECT_EQ(t.a.option("count")->position, 4); // a value in the next argument does not count
    // For a folder the backslash becomes a slash and a closing slash is added, so "a\b" reads back
    // as "a/b/".
    EXPECT_EQ(t.a.optionText("dir"), "a/b/");
    EXPECT_DOUBLE_EQ(t.a.optionDouble("gain"), 2.25);
    EXPECT_FALSE(t.a.isGiven("help"));

    // An option set to its default is still told apart from one left out: "flag" is false but
    // given, while "count" falls back to 3 and is not given.
    Tool defaults({"in.txt", "--flag=false", "-o", "x"});
    ASSERT_EQ(defaults.check(), "ok");
    EXPECT_FALSE(defaults.a.optionBool("flag"));
    EXPECT_TRUE(defaults.a.isGiven("flag"));
    EXPECT_EQ(defaults.a.optionText("output"), "x");
    EXPECT_EQ(defaults.a.optionInt("count"), 3);
    EXPECT_FALSE(defaults.a.isGiven("count"));
    EXPECT_TRUE(defaults.a.optionText("dir").isEmpty()); // an empty folder stays empty
}

TEST(Arguments, CheckFailures)
{
    struct Case {
        std::vector<const char*> line;
        std::string message;
    };
    // Syntax errors come before the count of required arguments, so "--h" fails on its name
    // although no input file is there. Where a value is to be judged, "a" fills the required input
    // first. In the redefinition case "-o" is position 1, its value "a" is not counted, "b" is 2
    // and "--output=c" is 3. Messages about a bad value give the position of the option, as with
    // "-n" at 2.
    const Case cases[] = {
        {{"a", "b"}, "Too many arguments specified in the command line at position 2."},
        {{"-"}, "Invalid argument \"-\" specified at command line position 1."},
        {{"a", "-x"}, "Invalid argument name in \"-x\" specified at command line position 2."},
        {{"--h"}, "Invalid argument name in \"--h\" specified at command line position 1."},
        {{"--o=x"}, "Invalid argument name in \"--o=x\" specified at command line position 1."},
        {{"--input=x"}, "Invalid argument name in \"--input=x\" specified at command line position 1."},
        {{"--"}, "Invalid argument name in \"--\" specified at command line position 1."},
        {{"a", "-o"}, "No argument value specified in \"-o\" at command line position 2."},
        {{"--output=a=b"}, "No argument value specified in \"--output=a=b\" at command line position 1."},
        {{"--output"}, "No argument value specified in \"--output\" at command line position 1."},
        {{"-fx"}, "Unexpected argument value specified in \"-fx\" at command line position 1."},
        {{"-o", "a", "b", "--output=c"},
         "Redefining argument \"o\"'s value at command line position 3 is not allowed."},
        {{"--flag"}, "Not enough required arguments specified in the command line."},
        {{"dir/"}, "File name argument \"input\" specified at the command line position 1 cannot end with a slash."},
        {{"a", "--flag=maybe"},
         "Invalid argument \"flag\"'s boolean value \"maybe\" specified at the command line position 2."},
        {{"a", "-n", "x1"},
         "Invalid argument \"count\"'s integer value \"x1\" specified at the command line position 2."},
        {{"a", "-g1.5.2"},
         "Invalid argument \"gain\"'s floating point value \"1.5.2\" specified at the command line position 2."},
    };
    for (const Case& c : cases) {
        // Each case gets a new Tool, as options given in one line would otherwise count as
        // redefined in the next.
        Tool t(c.line);
        // The first argument labels a failed case, so a line in the table must not be empty.
        EXPECT_EQ(t.check(), c.message) << c.line[0];
    }
}

TEST(Arguments, FileNameCharacters)
{
    CArguments a;
    CArguments::CValue v;
    // The literal is split because a hex escape takes every hex digit that follows: "\x1eb" would
    // be read as one escape and not as 0x1e and the letter b.
    CString text("a\x1e"
                 "b");
    ASSERT_ERROR(a.parseArgValue(v, text, CArguments::kFile, "in", 4),
                 "Argument \"in\" specified at the command line position 4 contains unallowed characters.");

    // 0x1f is accepted while its neighbour 0x1e, tested above, is refused.
    text = "a\x1f"
           "b";
    EXPECT_OK(a.parseArgValue(v, text, CArguments::kFile, "in", 4));
    // The same empty text passes as kFileOrEmpty and fails as kFile; the type alone decides.
    text = "";
    EXPECT_OK(a.parseArgValue(v, text, CArguments::kFileOrEmpty, "in", 4));
    ASSERT_ERROR(a.parseArgValue(v, text, CArguments::kFile, "in", 4),
                 "File name argument \"in\" specified at the command line position 4 cannot be empty.");

    text = "abc";
    // parseArgValue rewrites the caller's string, so the added slash shows up in `text` itself.
    EXPECT_OK(a.parseArgValue(v, text, CArguments::kFolder, "dir", 1));
    EXPECT_EQ(text, "abc/");
    text = "as is\\";
    // With type 99 the text is accepted and its backslash stays, whereas a folder value has it
    // turned into a slash.
    EXPECT_OK(a.parseArgValue(v, text, 99, "x", 1));
    EXPECT_EQ(text, "as is\\");
}

TEST(Arguments, CIdentifiers)
{
    Tool ok({"a", "_x1"}, true);
    EXPECT_EQ(ok.check(), "ok");
    EXPECT_EQ(ok.a.requiredText(1), "_x1");

    // A digit is refused only at the start: "_x1" above passes, "1x" does not, and the two faults
    // have separate messages.
    Tool digit({"a", "1x"}, true);
    EXPECT_EQ(digit.check(),
              "C identifier \"1x\" specified in the \"name\" argument at the command line position 2 "
              "cannot begin with a non-alpha character.");
    Tool dash({"a", "x-y"}, true);
    EXPECT_EQ(dash.check(),
              "C identifier \"x-y\" specified in the \"name\" argument at the command line position 2 "
              "contains unallowed character(s).");
    // An empty argument is not skipped. It takes position 2 and counts as the second required one,
    // so the message is about its content and not about a missing argument.
    Tool empty({"a", ""}, true);
    EXPECT_EQ(empty.check(),
              "Argument \"name\" specified at the command line position 2 contains an empty C identifier.");
}

TEST(Arguments, NoArgumentsPrintsShortUsageAndHint)
{
    Tool t({});
    EXPECT_EQ(t.check(), "");
    EXPECT_EQ(t.printed,
              "sometool (Oct 05 2025) Copyright (C) 2025 The Authors\n"
              "\n"
              "Usage: sometool <input> [options]\n"
              "\n"
              "Reads a file and writes another one.\n"
              "\n"
              "Please specify --help or -h to get the command line information.\n");
}

TEST(Arguments, HelpPrintsDetails)
{
    for (const char* help : {"-h", "--help"}) {
        Tool t({"in", help});
        EXPECT_EQ(t.check(), "") << help;
        const std::vector<std::string> lines = linesOf(t.printed);
        ASSERT_GE(lines.size(), 14u);
        EXPECT_EQ(lines[6], "* Required argument:");
        EXPECT_EQ(lines[7], "<input>: The file to read.");
        EXPECT_EQ(lines[8], "");
        EXPECT_EQ(lines[9], "* Optional arguments (can be defined anywhere in the command line):");
        EXPECT_EQ(lines[10], "-h, --help: Prints this usage information.");
        EXPECT_EQ(lines[11], "-o <file>, --output=<file>: Where to write.");
        // A bool option shows no value placeholder. Index 13, the line of "count", is passed over
        // here, and "dir" at 14 shows only its long form.
        EXPECT_EQ(lines[12], "-f, --flag: Switches something on.");
        EXPECT_EQ(lines[14], "--dir=<folder>: A folder.");
        for (const std::string& line : lines)
            EXPECT_LT(line.size(), 80u);
    }
    // Neither required argument is given, yet the help is printed: it takes precedence over the
    // check for missing ones.
    Tool two({"-h"}, true);
    EXPECT_EQ(two.check(), "");
    EXPECT_EQ(linesOf(two.printed)[6], "* Required arguments (should be defined in a strict left-to-right order):");
    EXPECT_EQ(linesOf(two.printed)[2], "Usage: sometool <input> <name> [options]");
}

TEST(Arguments, WordWrapping)
{
    // Google Test allows one capture of standard output at a time, so the lambda ends its own
    // before it returns.
    auto printed = [](const CString& text, bool indent) {
        testing::internal::CaptureStdout();
        CArguments::printParagraph(text, indent, false);
        return testing::internal::GetCapturedStdout();
    };
    // 7 words of 10 letters fill 76 columns; the 8th would reach 87.
    const std::string word = "abcdefghij";
    // The words are separated by two blanks, except for the fourth, which gets a period and one
    // blank; the output must have it the other way round.
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += word + (i == 3 ? ". " : "  ");
    // The expected line has 70 letters, one period, five single blanks and one double blank, which
    // makes 78 columns.
    std::string line1;
    for (int i = 0; i < 7; ++i)
        line1 += (i == 0 ? "" : i == 4 ? "  " : " ") + word + (i == 3 ? "." : "");
    EXPECT_EQ(line1.size(), 78u); // the blank after the sentence end is doubled
    EXPECT_EQ(printed(CString(text.c_str()), false), line1 + "\n" + word + "\n");
    // The indent applies to continued lines only; the first line starts at the margin.
    EXPECT_EQ(printed(CString(text.c_str()), true), line1 + "\n  " + word + "\n");

    // A word ending exactly at column 79 stays; one that would reach 80 moves.
    int32_t column = 0;
    testing::internal::CaptureStdout();
    // `column` carries the state from word to word: 69, then 69 + 1 + 9 = 79, then 1 after the
    // wrap.
    CArguments::printWord(CString(std::string(69, 'x').c_str()), column, false);
    CArguments::printWord("123456789", column, false);
    EXPECT_EQ(column, 79);
    CArguments::printWord("z", column, false);
    EXPECT_EQ(column, 1);
    CArguments::printWord("end.", column, false);
    // "z end." is 6 columns wide; the minus sign comes with the period that closes the word, where
    // a following word needs two blanks.
    EXPECT_EQ(column, -6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(69, 'x') + " 123456789\nz end.");

    // A word longer than a line is printed without an empty line before it,
    // and UTF-8 words count their characters.
    const std::string longWord(90, 'y');
    EXPECT_EQ(printed(CString(longWord.c_str()), false), longWord + "\n");
    EXPECT_EQ(printed(CString::fromUtf8("gr\xc3\xbc\xc3\x9f"), false), "gr\xc3\xbc\xc3\x9f\n");
}
