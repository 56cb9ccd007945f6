#pragma once
// The system clipboard's plain text, as UTF-8. The process-wide instance is a
// clipboard private to this process until the editor brings a window system
// selection; tests and the editor replace it with `setInstance`.

#include <mutex>
#include <string>
#include <string_view>

namespace zel {

class CClipboard {
public:
    virtual ~CClipboard() = default;

    // The text on the clipboard; false when it holds no text (empty, or
    // something other than text).
    virtual bool getText(std::string& utf8) = 0;
    // Replaces the clipboard's content with one text (which may be empty).
    virtual void setText(std::string_view utf8) = 0;

    static CClipboard& instance();
    // Makes `clipboard` (not owned) the process-wide one and returns the
    // previous one; null restores the built-in clipboard.
    static CClipboard* setInstance(CClipboard* clipboard);
    // The library's teardown: destroys the built-in clipboard if one was made.
    static void releaseBuiltIn();
};

// A clipboard that lives in this process only.
class CProcessClipboard : public CClipboard {
public:
    CProcessClipboard();
    ~CProcessClipboard() override;

    bool getText(std::string& utf8) override;
    void setText(std::string_view utf8) override;
    // Empties the clipboard (no text at all).
    void clear();

private:
    std::mutex mutex_;
    std::string text_;
    bool hasText_ = false;
};

} // namespace zel
