#pragma once
// The command line of a framework tool: required positional arguments in a
// fixed order and named options anywhere ("-o value", "-ovalue", "--name=value",
// bool options as "-f" or "--flag"), each with a value type, and a usage text
// printed to standard output wrapped below 80 columns.
//
// A tool declares its arguments, fills the command line (setCommandLine),
// calls check and reads the values. check stops at the first failure; for -h,
// --help and a call without the required arguments it prints the usage and
// returns a record without message text, after which the tool just stops.

#include "Core/CError.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CArguments {
public:
    enum Type : uint32_t {
        kText = 0,        // taken unchanged (so is every other unknown number)
        kFile = 1,        // file name, not empty
        kFileOrEmpty = 2, // file name, may be empty
        kFolder = 3,      // folder name; gets a trailing "/"
        kCIdent = 4,      // C identifier
        kBool = 5,
        kInt = 6, // signed 32 bits
        kDouble = 7,
    };

    union CValue {
        uint8_t boolean;
        int32_t integer;
        double real;
        uint64_t raw;
    };

    struct CRequiredDef {
        int32_t index;       // place in `required`
        const CString* name; // key in `requiredNames`
        uint32_t type;
        CString description;
        int32_t position; // command-line position, from 1
        CValue value;
    };

    struct COptionDef {
        const CString* name;      // the long name: key in `names`
        const CString* shortName; // key in `names`, or null
        uint32_t type;
        CString description;
        CString valueText;       // the default, replaced by the given value
        const CString* nameUsed; // key in `names` it was given under
        int32_t position;        // -1 while not given
        CValue value;
    };

    // Declares the "help" option with the short name "h".
    CArguments();
    ~CArguments();
    CArguments(const CArguments&) = delete;
    CArguments& operator=(const CArguments&) = delete;

    // --- declaring (before check); names must be unique
    void addRequired(const CString& name, uint32_t type, const CString& description);
    // `shortName` is one character or empty; `defaultText` is parsed like a
    // given value when the option is not given.
    void addOption(const CString& name, const CString& shortName, uint32_t type, const CString& defaultText,
                   const CString& description);
    // The arguments after the program name; the tool's name is taken from
    // argv[0].
    void setCommandLine(int argc, const char* const* argv);

    CError* check();

    // --- reading (after a successful check)
    // Required arguments by their declared index: the adjusted text.
    const CString& requiredText(int32_t index) const { return args[index]; }
    const CRequiredDef& requiredDef(int32_t index) const { return *required[index]; }
    // Options by long name; null for an undeclared name.
    const COptionDef* option(const CString& name) const;
    bool isGiven(const CString& name) const;
    const CString& optionText(const CString& name) const;
    bool optionBool(const CString& name) const;
    int32_t optionInt(const CString& name) const;
    double optionDouble(const CString& name) const;

    // --- parsing and printing
    CError* parseArgValue(CValue& value, CString& text, uint32_t type, const CString& name, int32_t position);
    void printUsage(bool details);
    static void printParagraph(const CString& text, bool indent, bool extraLine);
    // Prints a word at `column` and moves it on; a negative column stands for
    // its absolute value after a sentence end (two blanks follow).
    static void printWord(const CString& word, int32_t& column, bool indent);

    CStringArray args; // after check: the positional arguments in order
    CString description;
    CString dateText; // "Oct 05 2025"; the year starts at its eighth character
    CString author;   // the author line of the usage header
    CString toolName; // the usage's tool name; from argv[0]

private:
    using CNameSet = CTreeMap<CString, uint8_t>;
    using CNameMap = CTreeMap<CString, COptionDef*>;

    CError* checkOption(int32_t& i, int32_t position);

    CNameSet requiredNames;
    CArray<CRequiredDef*> required;
    CArray<COptionDef*> optional;
    CNameMap names;
};

} // namespace zel
