#pragma once

namespace zel {

// Common polymorphic base of the framework's classes.
class CCheckedObject {
public:
    virtual ~CCheckedObject() = default;
};

} // namespace zel
