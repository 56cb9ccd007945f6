#pragma once
// A private D-Bus bus for the file-chooser tests: one dbus-daemon per test
// program, started on first use with a configuration of its own in a
// temporary folder, and ended when the program exits.

#include <string>
#include <sys/types.h>

namespace zel::test {

class CTestBus {
public:
    ~CTestBus();
    CTestBus(const CTestBus&) = delete;
    CTestBus& operator=(const CTestBus&) = delete;

    // The bus of this program; null (with the reason) when dbus-daemon is
    // not installed or did not start.
    static CTestBus* shared(std::string& whyNot);
    const std::string& address() const { return address_; }
    // A fresh temporary folder (removed with the bus).
    std::string makeFolder(const char* name);

private:
    CTestBus() = default;
    bool start(std::string& whyNot);

    pid_t pid_ = -1;
    std::string folder_;
    std::string address_;
    int folders_ = 0;
};

} // namespace zel::test
