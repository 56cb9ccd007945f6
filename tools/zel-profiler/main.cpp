// zel-profiler: prints the number of a named measuring point from the shared
// profiler list, giving a new name the next free number and saving the list.
// Exits with 1 and the error's text on standard error when it fails, with 2
// after printing the usage.

#include "Core/CArguments.h"
#include "Core/CProfilerList.h"

#include <cstdio>
#include <string>

using namespace zel;

int main(int argc, char** argv)
{
    CArguments arguments;
    arguments.description = "Prints the number of a measuring point in the profiler list. A name that is not in the "
                            "list yet gets the next free number, and the list is saved. Processes that share the list "
                            "wait for each other through the list file's lock.";
    arguments.author = "The ZDR-330 developers";
    arguments.addRequired("name", CArguments::kText, "The name of the measuring point.");
    arguments.addOption("file", "f", CArguments::kFile, CProfilerList::kDefaultFileName, "The profiler list file.");
    arguments.addOption("timeout", "t", CArguments::kInt, "5000",
                        "How long to wait for the list's lock, in milliseconds; below 0 without limit.");
    arguments.setCommandLine(argc, argv);

    CError* error = arguments.check();
    if (error == nullptr) {
        CProfilerList list(arguments.optionText("file"));
        error = list.open(arguments.optionInt("timeout") < 0 ? 0x7FFFFFFF : arguments.optionInt("timeout"));
        if (error == nullptr) {
            const int32_t id = list.getId(arguments.requiredText(0));
            error = list.save();
            if (error == nullptr) {
                std::printf("%d\n", id);
                return 0;
            }
        }
    }
    const bool usagePrinted = error->message().isEmpty();
    if (!usagePrinted) {
        const std::string text = CError::getText(error).toStdString();
        std::fputs(text.c_str(), stderr);
    }
    CError::release(error);
    return usagePrinted ? 2 : 1;
}
