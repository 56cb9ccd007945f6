// CView: the debug dump of a view tree.

#include "Core/CLog.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace zel {

namespace {

// Every dump line fits a buffer of this size; longer ones are cut.
constexpr size_t kLineBytes = 1024;

// Declared apart from its definition because GCC takes the format attribute only on a declaration;
// it lets the compiler check the arguments against the format.
void dumpLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void dumpLine(const char* format, ...)
{
    char line[kLineBytes];
    va_list args;
    va_start(args, format);
    // Writes at most 1023 characters and a terminating zero, so a cut line is still a valid
    // string.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    logMessage(line);
}

std::string text(const CString& s)
{
    return s.toStdString();
}

} // namespace

// A null object means this view. Only depth 0 prints its own tags; for deeper levels the calling
// loop prints them around the recursive call.
CError* CView::dumpTree(CObject* object, int32_t depth, CStringArray* extraLines)
{
    CObject* target = object != nullptr ? object : this;
    const std::string tag = text(target->getTag());
    if (depth == 0)
        dumpLine("<%s> // %s", tag.c_str(), text(target->getFullName()).c_str());
    // The contents sit one step deeper than their tag: 4 spaces at depth 0, 12 at depth 2.
    const std::string indent(size_t(4 * (depth + 1)), ' ');
    const char* in = indent.c_str();
    if (extraLines != nullptr)
        for (const CString& line : *extraLines)
            dumpLine("%s%s", in, text(line).c_str());
    if (auto* view = dynamic_cast<CView*>(target))
        if (view->getArea() != nullptr)
            view->getArea()->dumpPlacement(CString(in));
    for (auto& entry : target->getAttributes())
        dumpLine("%s%s=\"%s\"", in, text(entry.key).c_str(), text(entry.value.getString()).c_str());
    for (CObject* child : target->getChildren()) {
        const std::string childTag = text(child->getTag());
        dumpLine("%s<%s>    ", in, childTag.c_str());
        auto* childView = dynamic_cast<CView*>(child);
        // A child that is not a view is walked by this view, which passes it as the object; a view
        // child dumps itself.
        CError* err = childView != nullptr ? childView->dumpTree(nullptr, depth + 1, nullptr)
                                           : dumpTree(child, depth + 1, nullptr);
        if (err != nullptr)
            return CError::add(err, ZEL_HERE, getFullName());
        dumpLine("%s</%s>    ", in, childTag.c_str());
    }
    if (depth == 0)
        dumpLine("</%s>", tag.c_str());
    return nullptr;
}

} // namespace zel
