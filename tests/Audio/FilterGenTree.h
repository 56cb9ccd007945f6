#pragma once
// A tree for generator tests: the generator classes registered under their
// tags, helpers that build generators, arrays and chains from attributes as
// the loader does, inputs by name, and generation into a stage list.

#include "Audio/Filters/CAudioFilterGens.h"
#include "Audio/VORUD/CDCDAWContext.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "FilterMeasure.h"
#include "support/ClassRegistration.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

using GenAttrs = std::initializer_list<std::pair<const char*, const char*>>;

inline void registerFilterGenClasses()
{
    static const CCreatorRecord kClasses[] = {
        {"audio:fltgen-array", &CAudioFilterGenArray::create, &CObject::bindClass},
        {"audio:fltgen-array-item", &CAudioFilterGenArrayItem::create, &CObject::bindClass},
        {"audio:fltgen-bypass", &CAudioFilterBypassGen::create, &CObject::bindClass},
        {"audio:fltgen-firlp", &CAudioFilterFIRLPGen::create, &CObject::bindClass},
        {"audio:fltgen-hbf", &CAudioFilterHBFGen::create, &CObject::bindClass},
        {"audio:fltgen-lphp1", &CAudioFilterLPHP1Gen::create, &CObject::bindClass},
        {"audio:fltgen-magnus", &CAudioFilterMagnusGen::create, &CObject::bindClass},
        {"audio:fltgen-rbj", &CAudioFilterRBJGen::create, &CObject::bindClass},
        {"audio:fltgen-serial", &CAudioFilterSerialGen::create, &CObject::bindClass},
        {"audio:fltgen-serial-item", &CAudioFilterSerialGenItem::create, &CObject::bindClass},
        {"", nullptr, nullptr},
    };
    registerMissingClasses(kClasses);
}

// Named input values, in the order given (the module's input order).
class GenInputs {
public:
    GenInputs(std::initializer_list<std::pair<const char*, double>> values)
    {
        for (const auto& [name, value] : values) {
            names_.findOrInsert(CString(name))->value = int32_t(values_.size());
            values_.push_back(value);
        }
    }
    CAudioFilterGenInputs block() const { return {&names_, int32_t(values_.size()), values_.data(), nullptr}; }
    // Points a name at an index (for out-of-range tests).
    void setIndex(const char* name, int32_t index) { names_.findOrInsert(CString(name))->value = index; }

private:
    CAudioFilterInputNames names_;
    std::vector<double> values_;
};

class FilterGenTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerFilterGenClasses();
        root = CObject::createPlain();
        root->makeRoot(nullptr);
    }
    void TearDown() override { CObject::destroy(root); }

    // Creates a child with its attributes pending, as the loader does, and
    // runs init and postInit; the error, or null.
    static CError* open(CObject* parent, const char* tag, const char* name, GenAttrs attrs, CObject** out)
    {
        CObject* child = nullptr;
        if (CError* err = parent->addChild(&child, CString(tag), CString(name), false))
            return err;
        CAttrMap pending;
        for (const auto& [key, text] : attrs)
            pending.get(key).setText(text);
        child->setPendingAttributes(&pending);
        *out = child;
        CError* err = child->init();
        child->setPendingAttributes(nullptr);
        return err ? err : child->postInit();
    }
    // All three stages; the error of the first failing one.
    static CError* create(CObject* parent, const char* tag, const char* name, GenAttrs attrs, CObject** out = nullptr)
    {
        CObject* child = nullptr;
        CError* err = open(parent, tag, name, attrs, &child);
        if (out != nullptr)
            *out = child;
        return err ? err : child->initChilds();
    }
    // A generator that must initialise.
    template<typename T> T* make(const char* tag, GenAttrs attrs, CObject* parent = nullptr)
    {
        CObject* made = nullptr;
        CError* err = create(parent ? parent : root, tag, nextName(), attrs, &made);
        EXPECT_EQ(err, nullptr) << errorText(err);
        CError::release(err);
        return dynamic_cast<T*>(made);
    }
    // The error of a generator's initialisation (its message line).
    std::string initError(const char* tag, GenAttrs attrs, CObject* parent = nullptr)
    {
        CError* err = create(parent ? parent : root, tag, nextName(), attrs);
        const std::string text = err ? err->message().toStdString() : std::string("(no error)");
        CError::release(err);
        return text;
    }
    const char* nextName()
    {
        names_.push_back("g" + std::to_string(names_.size()));
        return names_.back().c_str();
    }

    // Generates with a VORUD context (or none) into `stages`.
    void generate(CAudioFilterGen* gen, const GenInputs& inputs, double fs, bool withContext = true)
    {
        stages.clear();
        stages.latency = 0;
        gen->generate(stages, inputs.block(), withContext ? &context : nullptr, fs);
    }
    BlockProcessor chain(double fs) const { return StageChain::make(stages, fs); }
    double gainDb(double f, double fs) const { return measureGainDb(chain(fs), f, fs); }
    void expectTable(double fs, const std::vector<ResponseCase>& cases) const
    {
        expectResponse([&] { return chain(fs); }, fs, cases);
    }
    std::vector<double> numerator(int32_t i = 0) const
    {
        return std::vector<double>(stages[i]->numerator.begin(), stages[i]->numerator.end());
    }
    std::vector<double> denominator(int32_t i = 0) const
    {
        return std::vector<double>(stages[i]->denominator.begin(), stages[i]->denominator.end());
    }

    LogCapture log;
    CObject* root = nullptr;
    CDCDAWContext context;
    CAudioFilterStageList stages;

private:
    std::deque<std::string> names_;
};

inline double dB(double linear)
{
    return 20.0 * std::log10(linear);
}
inline double fromDb(double db)
{
    return std::pow(10.0, db / 20.0);
}

} // namespace zel::test
