/*
 * Parses a tool's command line into typed values and prints its usage text. Declarations become
 * definition records, held in declared order by two arrays, while a name map leads from an
 * option's long and short names to the same record. check makes one pass over args in which
 * checkOption takes the options out, so that just the positional arguments remain; parseArgValue
 * then converts those and the option texts, defaults included. Declarations and setCommandLine
 * therefore come before check, and values are read after it. printUsage builds on printWord, which
 * carries the output column from word to word.
 */
#include "Core/CArguments.h"

#include <cstdio>
#include <string>

namespace zel {

namespace {

constexpr int32_t kLineWidth = 80;

CString pos(int32_t position)
{
    return CString::fromInt(position);
}

void writeOut(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// "Oct  5 2025" (the compiler's build date) -> "Oct 05 2025".
CString buildDate()
{
    CString date(__DATE__);
    // __DATE__ pads a one-digit day with a blank, which lands at index 4. Replacing it in place
    // keeps the length, so the year still starts at index 7, where printUsage cuts it out.
    if (date.length() > 4 && date.at(4) == ' ')
        date.setAt(4, '0');
    return date;
}

// addOption asks for a placeholder just for options that take a value, so kBool has no case here.
// kText and unknown type numbers share the default.
const char* valuePlaceholder(uint32_t type)
{
    switch (type) {
    case CArguments::kFile:
    case CArguments::kFileOrEmpty:
        return "<file>";
    case CArguments::kFolder:
        return "<folder>";
    case CArguments::kCIdent:
        return "<identifier>";
    case CArguments::kInt:
        return "<integer>";
    case CArguments::kDouble:
        return "<number>";
    default:
        return "<text>";
    }
}

// Plain range checks keep the result independent of the C locale.
bool isAsciiAlpha(uint32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

// "help" is declared before the tool can add anything, so it leads the option list and `optional`
// holds at least one entry.
CArguments::CArguments() : dateText(buildDate())
{
    addOption("help", "h", kBool, "false", "Prints this usage information.");
}

// The arrays hold bare pointers to pool objects and release only their own storage. Deleting goes
// through `optional` and not through `names`, where an option with a short name appears twice and
// would be deleted twice.
CArguments::~CArguments()
{
    for (CRequiredDef* def : required)
        poolDelete(def);
    for (COptionDef* def : optional)
        poolDelete(def);
}

void CArguments::addRequired(const CString& name, uint32_t type, const CString& text)
{
    auto* def = poolNew<CRequiredDef>();
    // Taken before the add below, so the first argument gets 0. check uses the same number to find
    // the argument's text in args.
    def->index = required.count();
    // Points at the key stored in the set instead of holding a copy, so that entry must stay in
    // place as long as the definition is used.
    def->name = &requiredNames.findOrInsert(name)->key;
    def->type = type;
    def->description = CString::concat(CString::concat("<", name), ">: ");
    def->description.append(text);
    def->position = -1;
    def->value.raw = 0;
    required.add(def);
}

void CArguments::addOption(const CString& name, const CString& shortName, uint32_t type, const CString& defaultText,
                           const CString& text)
{
    auto* def = poolNew<COptionDef>();
    auto* node = names.findOrInsert(name);
    node->value = def;
    def->name = &node->key;
    def->shortName = nullptr;
    def->type = type;
    def->valueText = defaultText;
    def->nameUsed = nullptr;
    // -1 marks the option as not given; check counts positions from 1, so isGiven can test for >=
    // 0. The zeroed value below means that optionInt and its siblings yield zero, not the default,
    // until check has parsed defaultText.
    def->position = -1;
    def->value.raw = 0;

    // "-o <file>, --output=<file>: text" ("-f, --flag: text" for a bool)
    const bool isBool = type == kBool;
    CString& d = def->description;
    if (!shortName.isEmpty()) {
        // The short name goes into the same map as the long one and leads to the same definition,
        // which is how checkOption notices an option given once under each name.
        auto* shortNode = names.findOrInsert(shortName);
        shortNode->value = def;
        def->shortName = &shortNode->key;
        d = CString::concat("-", shortName);
        if (!isBool) {
            d.append(" ");
            d.append(valuePlaceholder(type));
        }
        d.append(", ");
    }
    d.append("--");
    d.append(name);
    if (!isBool) {
        d.append("=");
        d.append(valuePlaceholder(type));
    }
    d.append(": ");
    d.append(text);
    optional.add(def);
}

void CArguments::setCommandLine(int argc, const char* const* argv)
{
    args.clear();
    for (int i = 1; i < argc; ++i)
        args.add(CString::fromUtf8(argv[i]));
    if (argc > 0 && argv[0] != nullptr) {
        CString path = CString::fromUtf8(argv[0]);
        // Keeps what follows the last slash: "/usr/bin/tool" becomes "tool".
        toolName = path.substring(path.findLast("/") + 1);
    }
}

// Short names are in the map too, so they also find their option here.
const CArguments::COptionDef* CArguments::option(const CString& name) const
{
    COptionDef* const* def = names.lookup(name);
    return def ? *def : nullptr;
}

bool CArguments::isGiven(const CString& name) const
{
    const COptionDef* def = option(name);
    return def != nullptr && def->position >= 0;
}

const CString& CArguments::optionText(const CString& name) const
{
    const COptionDef* def = option(name);
    return def ? def->valueText : CString::empty();
}

bool CArguments::optionBool(const CString& name) const
{
    const COptionDef* def = option(name);
    return def != nullptr && def->value.boolean != 0;
}

// value is a union, so the reader called has to match the declared type: this one suits kInt,
// optionBool kBool and optionDouble kDouble. An undeclared name reads as zero.
int32_t CArguments::optionInt(const CString& name) const
{
    const COptionDef* def = option(name);
    return def ? def->value.integer : 0;
}

double CArguments::optionDouble(const CString& name) const
{
    const COptionDef* def = option(name);
    return def ? def->value.real : 0.0;
}

CError* CArguments::check()
{
    if (!required.isEmpty() && args.isEmpty()) {
        printUsage(false);
        printParagraph("Please specify --help or -h to get the command line information.", /*indent=*/false,
                       /*extraLine=*/false);
        return CError::add(nullptr, ZEL_HERE);
    }

    // position numbers the arguments for messages, while i indexes the shrinking args and moves
    // only past positional ones. For "in.txt -v out.txt" with a bool v, "-v" is removed at i = 1,
    // and "out.txt" is then found at i = 1 with position 3.
    int32_t position = 1;
    int32_t positional = 0;
    int32_t i = 0;
    while (i < args.count()) {
        // Trimmed in place, because the positional texts are later parsed and read from args
        // itself.
        args[i] = args[i].trim();
        const CString& arg = args[i];
        // An empty argument counts as positional, which lets a required kFileOrEmpty argument be
        // passed as "".
        if (arg.isEmpty() || arg.at(0) != '-') {
            if (positional >= required.count())
                return CError::add(nullptr, ZEL_HERE, CString::empty(),
                                   "@zelstr_CArguments_check_TooManyArguments Too many arguments specified in the "
                                   "command line at position %1.",
                                   pos(position));
            required[positional++]->position = position;
            ++i;
        } else if (CError* err = checkOption(i, position)) {
            return err;
        }
        ++position;
    }

    if (positional < required.count())
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CArguments_check_NotEnoughArguments Not enough required arguments specified in the "
                           "command line.");
    // Here args holds exactly one text per required definition, in declared order, so def->index
    // fits. parseArgValue may rewrite that text, and requiredText returns the rewritten form.
    for (CRequiredDef* def : required)
        if (CError* err = parseArgValue(def->value, args[def->index], def->type, *def->name, def->position))
            return CError::add(err, ZEL_HERE);
    // Options that were not given are parsed from their default text, so a malformed default fails
    // here too, reported with position -1.
    for (COptionDef* def : optional)
        if (CError* err = parseArgValue(def->value, def->valueText, def->type, *def->name, def->position))
            return CError::add(err, ZEL_HERE);
    return nullptr;
}

// The option at args[i]: records its value text and removes it (and a value
// taken from the following argument) from `args`.
CError* CArguments::checkOption(int32_t& i, int32_t position)
{
    const CString arg = args[i];
    if (arg.length() == 1)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CArguments_check_InvalidArgument Invalid argument \"%1\" specified at command "
                           "line position %2.",
                           arg, pos(position));
    // The caller passes its own line, so the error record points at the test that failed and not
    // at this lambda.
    auto invalidName = [&](int32_t line) {
        return CError::add(nullptr, __FILE__, line, CString::empty(),
                           "@zelstr_CArguments_check_InvalidArgumentName Invalid argument name in \"%1\" specified at "
                           "command line position %2.",
                           arg, pos(position));
    };
    auto noValue = [&](int32_t line) {
        return CError::add(nullptr, __FILE__, line, CString::empty(),
                           "@zelstr_CArguments_check_NoArgumentValue No argument value specified in \"%1\" at command "
                           "line position %2.",
                           arg, pos(position));
    };

    CNameMap::Node* node = nullptr;
    CString text;
    bool valueFromNext = false;
    if (arg.at(1) != '-') {
        // Only one character is the name and the rest is the value: "-ofile" gives "o" and "file".
        node = names.find(arg.substring(1, 1));
        if (node == nullptr)
            return invalidName(__LINE__);
        if (node->value->type == kBool) {
            // Bool flags can't be joined: "-vx" is rejected even if both v and x are declared.
            if (arg.length() > 2)
                return CError::add(nullptr, ZEL_HERE, CString::empty(),
                                   "@zelstr_CArguments_check_UnexpectedArgValue Unexpected argument value specified in "
                                   "\"%1\" at command line position %2.",
                                   arg, pos(position));
            text = "true";
        } else {
            text = arg.substring(2).trim();
            if (text.isEmpty()) {
                if (i + 1 >= args.count())
                    return noValue(__LINE__);
                // The next argument is taken whatever it starts with, so "-n -5" gives n the value
                // "-5".
                text = args[i + 1].trim();
                valueFromNext = true;
            }
        }
    } else {
        CStringArray pieces;
        // Empty pieces are kept so that "--out=" yields two pieces and sets an empty value, while
        // "--out" yields one and passes only for a bool. "--out=a=b" yields three and is refused.
        arg.substring(2).split('=', pieces, /*skipEmpty=*/false, /*clear=*/true);
        const CString name = pieces.isEmpty() ? CString() : pieces[0].trim();
        node = names.find(name);
        // Short names share the map, so "--h" would find the help option; the last test insists on
        // the long name after two dashes. A name that is also declared as a required argument is
        // refused as well.
        if (node == nullptr || requiredNames.contains(name) ||
            (node->value->shortName != nullptr && *node->value->shortName == name))
            return invalidName(__LINE__);
        if (pieces.count() > 2 || (pieces.count() < 2 && node->value->type != kBool))
            return noValue(__LINE__);
        text = pieces.count() == 2 ? pieces[1].trim() : CString("true");
    }

    COptionDef* def = node->value;
    // nameUsed is set together with position, so it is not null here. "-o a --output=b" ends up
    // here, and the message quotes "o", the name used first.
    if (def->position >= 0)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CArguments_check_RedefinedArgValue Redefining argument \"%1\"'s value at command "
                           "line position %2 is not allowed.",
                           *def->nameUsed, pos(position));
    // Help acts as soon as it is reached, so later arguments are not looked at. The record without
    // text makes check stop without reporting a mistake.
    if (node->key == "h" || node->key == "help") {
        printUsage(true);
        return CError::add(nullptr, ZEL_HERE);
    }
    def->valueText = text;
    def->nameUsed = &node->key;
    def->position = position;
    // The value goes first: removing the option before it would shift the value down to index i.
    // The caller keeps i, which then refers to the next unread argument.
    if (valueFromNext)
        args.removeAt(i + 1);
    args.removeAt(i);
    return nullptr;
}

CError* CArguments::parseArgValue(CValue& value, CString& text, uint32_t type, const CString& name, int32_t position)
{
    // Clears all eight bytes, so a bool or an int leaves no old bits in the rest of the union.
    // Text, file, folder and identifier types keep this zero.
    value.raw = 0;
    switch (type) {
    case kFile:
    case kFileOrEmpty:
    case kFolder: {
        for (uint32_t k = 0; k < text.length(); ++k)
            if (text.at(k) <= 30)
                return CError::add(nullptr, ZEL_HERE, CString::empty(),
                                   "@zelstr_CArguments_parseArgValue_InvalidFileChar Argument \"%1\" specified at the "
                                   "command line position %2 contains unallowed characters.",
                                   name, pos(position));
        // Done before the slash tests, so that a trailing backslash counts as a slash: "out\"
        // becomes "out/", which is refused for a file and left as it is for a folder.
        text.replaceAll("\\", "/");
        if (type == kFile && text.isEmpty())
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_CArguments_parseArgValue_EmptyFileName File name argument \"%1\" specified at "
                               "the command line position %2 cannot be empty.",
                               name, pos(position));
        // The empty test comes first because an empty text has no last character to read.
        const bool endsInSlash = !text.isEmpty() && text.at(text.length() - 1) == '/';
        if (type != kFolder && endsInSlash)
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_CArguments_parseArgValue_SlashFileName File name argument \"%1\" specified at "
                               "the command line position %2 cannot end with a slash.",
                               name, pos(position));
        // "lib" becomes "lib/", so a file name can be appended directly. An empty folder stays
        // empty, since a lone "/" would mean the root directory.
        if (type == kFolder && !text.isEmpty() && !endsInSlash)
            text.append("/");
        return nullptr;
    }
    case kCIdent: {
        if (text.isEmpty())
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_CArguments_parseArgValue_EmptyCIdent Argument \"%1\" specified at the command "
                               "line position %2 contains an empty C identifier.",
                               name, pos(position));
        const uint32_t first = text.at(0);
        if (!isAsciiAlpha(first) && first != '_')
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_CArguments_parseArgValue_CIdentNonAlpha C identifier \"%1\" specified in the "
                               "\"%2\" argument at the command line position %3 cannot begin with a non-alpha "
                               "character.",
                               text, name, pos(position));
        // Starts at 1 because the first character has passed its stricter test: "a1" is accepted
        // and "1a" is not.
        for (uint32_t k = 1; k < text.length(); ++k) {
            const uint32_t c = text.at(k);
            if (!isAsciiAlpha(c) && c != '_' && !(c >= '0' && c <= '9'))
                return CError::add(nullptr, ZEL_HERE, CString::empty(),
                                   "@zelstr_CArguments_parseArgValue_InvalidCIdentChar C identifier \"%1\" specified "
                                   "in the \"%2\" argument at the command line position %3 contains unallowed "
                                   "character(s).",
                                   text, name, pos(position));
        }
        return nullptr;
    }
    case kBool:
    case kInt:
    case kDouble: {
        bool ok = false;
        const char* message = nullptr;
        if (type == kBool) {
            // Lowercased first, so the spelling's case makes no difference; text itself keeps its
            // case for the error message.
            value.boolean = text.toLower().toBool(false, &ok) ? 1 : 0;
            message = "@zelstr_CArguments_parseArgValue_InvalidBool Invalid argument \"%1\"'s boolean value \"%2\" "
                      "specified at the command line position %3.";
        } else if (type == kInt) {
            value.integer = text.toInt(0, &ok);
            message = "@zelstr_CArguments_parseArgValue_InvalidInt Invalid argument \"%1\"'s integer value \"%2\" "
                      "specified at the command line position %3.";
        } else {
            value.real = text.toDouble(&ok);
            // This conversion is given no fallback value, unlike the two above, so the zero is set
            // by hand.
            if (!ok)
                value.real = 0.0;
            message = "@zelstr_CArguments_parseArgValue_InvalidDouble Invalid argument \"%1\"'s floating point "
                      "value \"%2\" specified at the command line position %3.";
        }
        // The three messages take name, text and position in the same order, so one call serves
        // them all.
        return ok ? nullptr : CError::add(nullptr, ZEL_HERE, CString::empty(), message, name, text, pos(position));
    }
    default:
        return nullptr;
    }
}

void CArguments::printWord(const CString& word, int32_t& column, bool indent)
{
    if (word.isEmpty())
        return;
    int32_t col = column;
    int32_t separator = 1;
    // The sign of column carries the sentence end from the previous word: after "done." at the
    // line start it is -5, so "Next" follows two blanks and ends at column 5 + 2 + 4 = 11.
    if (col < 0) {
        col = -col;
        separator = 2;
    } else if (col == 0) {
        separator = 0;
    }
    const int32_t length = int32_t(word.length());
    std::string out;
    // A word too long for any line starts at the line's beginning without an
    // empty line before it.
    if (col > 0 && separator + col + length >= kLineWidth) {
        // Lines stay within 79 characters: at column 70 a word of 8 makes 1 + 70 + 8 = 79 and
        // stays, while one of 9 reaches 80 and comes here. indent affects just these continuation
        // lines.
        out = indent ? "\n  " : "\n";
        // The remainder gives the column for a word that runs over the full width: 100 characters
        // without indent leave it at 20.
        col = (length + (indent ? 2 : 0)) % kLineWidth;
    } else {
        out.assign(size_t(separator), ' ');
        col += separator + length;
    }
    out += word.toStdString();
    writeOut(out);
    // Empty words returned at the top, so there is a last character to test.
    column = word.at(word.length() - 1) == '.' ? -col : col;
}

void CArguments::printParagraph(const CString& text, bool indent, bool extraLine)
{
    CStringArray words;
    // Runs of blanks collapse here; printWord decides the spacing anew.
    text.split(' ', words, /*skipEmpty=*/true, /*clear=*/true);
    int32_t column = 0;
    for (const CString& word : words)
        printWord(word, column, indent);
    writeOut(extraLine ? "\n\n" : "\n");
}

void CArguments::printUsage(bool details)
{
    int32_t column = 0;
    printWord(toolName, column, false);
    printWord(CString::concat(CString::concat("(", dateText), ")"), column, false);
    printWord("Copyright", column, false);
    printWord("(C)", column, false);
    printWord(dateText.substring(7), column, false);
    // Passed as a single word, so the author line moves to a new line as a whole and is not broken
    // at its blanks.
    printWord(author, column, false);
    writeOut("\n\n");

    column = 0;
    printWord("Usage:", column, true);
    printWord(toolName, column, true);
    for (const CRequiredDef* def : required)
        printWord(CString::concat(CString::concat("<", *def->name), ">"), column, true);
    // "help" is counted as well, so two entries mean that the tool declared an option of its own.
    if (optional.count() >= 2)
        printWord("[options]", column, true);
    writeOut("\n\n");

    printParagraph(description, /*indent=*/false, /*extraLine=*/true);
    if (details) {
        if (!required.isEmpty()) {
            printParagraph(required.count() == 1
                               ? "* Required argument:"
                               : "* Required arguments (should be defined in a strict left-to-right order):",
                           /*indent=*/false, /*extraLine=*/false);
            for (const CRequiredDef* def : required)
                printParagraph(def->description, /*indent=*/true, /*extraLine=*/false);
            writeOut("\n");
        }
        printParagraph("* Optional arguments (can be defined anywhere in the command line):", /*indent=*/false,
                       /*extraLine=*/false);
        for (const COptionDef* def : optional)
            printParagraph(def->description, /*indent=*/true, /*extraLine=*/false);
    }
    // writeOut goes through the buffered stdout; flushing hands the usage over before the tool
    // goes on or stops.
    std::fflush(stdout);
}

} // namespace zel
