// zel-filter: prints the stages a filter generator designs and the response
// of all stages in series.
//   zel-filter GEN FREQ GAIN_DB BW RATE [F...]
// GEN is a generator of the product data by name ("ls_rbj2", "hp1b",
// "hbf159t12", "firlp", ...) or one made on the spot: "rbj:TYPE" with any of
// ":q", ":type2", ":inv", ":gainq"; "magnus:TYPE"; "lphp1:TYPE". The inputs
// are "freq" FREQ, "gain" 10^(GAIN_DB / 20) and "bw" BW, in this order; for
// "firlp" FREQ, GAIN_DB and BW are the cut-off, the length in ms and beta.
//
// One line per stage, "stage I: b0 b1 b2 / a1 a2" (a0 = 1 not printed; a
// first-order stage "b0 b1 / a1", a half-band stage its two allpass lists),
// or for an FIR stage "stage I: fir N taps" and then its taps, one per line;
// then "F Hz: X dB" for each F. Prints "no stage" when the design appends
// none. Exits with 1 and the error on standard error when the generator
// fails, with 2 on a wrong command line.

#include "StageResponse.h"

#include "common/ToolFiles.h"

#include "Audio/Filters/CAudioFilterGens.h"
#include "Audio/VORUD/CDCDAWContext.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "ProductResources.h"
#include "ZdrProduct.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace zel;

namespace {

int usage()
{
    std::fputs("usage: zel-filter GEN FREQ GAIN_DB BW RATE [F...]\n"
               "GEN: a generator of the product data by name (firlp: FREQ, length in ms, beta),\n"
               "     rbj:TYPE[:q|:type2|:inv|:gainq], magnus:TYPE or lphp1:TYPE\n",
               stderr);
    return 2;
}

bool parseNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

// Only the generator classes: the rest of the product data loads as plain
// objects, so nothing else of the start-up is needed.
void registerGeneratorClasses()
{
    for (const CCreatorRecord* const* table = productDefinition().creatorTables; *table != nullptr; ++table)
        for (const CCreatorRecord* r = *table; r->create != nullptr; ++r)
            if (std::strncmp(r->tag, "audio:fltgen", 12) == 0) {
                const CCreatorRecord one[] = {*r, {"", nullptr, nullptr}};
                CError::logAndRelease(CClassRegistry::instance().registerCreators(one));
            }
}

// A generator made on the spot from "kind:TYPE[:flag...]"; null when GEN has
// no such form.
CError* makeGenerator(CObject* root, const std::string& spec, CAudioFilterGen*& gen)
{
    static const struct {
        const char* kind;
        const char* tag;
    } kKinds[] = {{"rbj", "audio:fltgen-rbj"}, {"magnus", "audio:fltgen-magnus"}, {"lphp1", "audio:fltgen-lphp1"}};
    static const struct {
        const char* flag;
        const char* attribute;
    } kFlags[] = {{"q", "is-q"}, {"type2", "is-type2"}, {"inv", "is-inverted"}, {"gainq", "is-gain-q"}};
    const std::vector<std::string> parts = tools::splitColons(spec);
    gen = nullptr;
    if (parts.size() < 2)
        return nullptr;
    for (const auto& kind : kKinds) {
        if (parts[0] != kind.kind)
            continue;
        CAttrMap attrs;
        attrs.get("type").setText(CString::fromUtf8(parts[1]));
        for (size_t i = 2; i < parts.size(); ++i) {
            const auto* flag =
                std::find_if(std::begin(kFlags), std::end(kFlags), [&](const auto& f) { return parts[i] == f.flag; });
            if (flag == std::end(kFlags) || parts[0] != "rbj")
                return CError::add(nullptr, ZEL_HERE, CString::empty(),
                                   "@zelstr_zelfilter_flag Unknown option '%1' of '%2'.", CString::fromUtf8(parts[i]),
                                   CString::fromUtf8(spec));
            attrs.get(flag->attribute).setText("true");
        }
        return root->createChild(&gen, CString(kind.tag), CString("gen"), false, nullptr, &attrs);
    }
    return nullptr;
}

CError* findGenerator(CObject* root, const std::string& spec, CAudioFilterGen*& gen)
{
    if (CError* err = makeGenerator(root, spec, gen))
        return err;
    if (gen != nullptr)
        return nullptr;
    CObject* shared = CObject::getSharedObject();
    gen = dynamic_cast<CAudioFilterGen*>(shared->findObject(CString::fromUtf8("audio.flt." + spec)));
    if (gen == nullptr)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_zelfilter_gen No filter generator '%1' in the product data.",
                           CString::fromUtf8(spec));
    return nullptr;
}

void printList(const CArray<double, 8>& values)
{
    for (double v : values)
        std::printf(" %.17g", v);
}

void printStages(const CAudioFilterStageList& stages)
{
    for (int32_t i = 0; i < stages.count(); ++i) {
        const CAudioFilterStage& s = *stages[i];
        if (s.denominator.isEmpty()) {
            std::printf("stage %d: fir %d taps\n", int(i), int(s.numerator.count()));
            for (double t : s.numerator)
                std::printf("%.17g\n", t);
            continue;
        }
        std::printf("stage %d:", int(i));
        printList(s.numerator);
        std::printf(" /");
        printList(s.denominator);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6)
        return usage();
    const std::string spec = argv[1];
    double values[4];
    for (int i = 0; i < 4; ++i)
        if (!parseNumber(argv[2 + i], values[i]))
            return usage();
    const double rate = values[3];
    std::vector<double> freqs;
    for (int i = 6; i < argc; ++i) {
        double f = 0;
        if (!parseNumber(argv[i], f))
            return usage();
        freqs.push_back(f);
    }

    registerGeneratorClasses();
    CResourceDirectory::registerDirectory(zelProductResources);
    CObject* shared = CObject::createPlain();
    shared->makeRoot(nullptr);
    CObject::setSharedObject(shared);
    CObject* root = CObject::createPlain();
    root->makeRoot(nullptr);
    int status = 0;
    CAudioFilterGen* gen = nullptr;
    CError* err = CObject::loadXMLData(shared, CString("SharedData.xml"), true);
    if (err == nullptr)
        err = findGenerator(root, spec, gen);
    if (err != nullptr) {
        status = tools::reportError(err, "zel-filter: ");
    } else {
        const bool fir = spec == "firlp";
        CAudioFilterInputNames names;
        const char* const kNames[] = {"freq", "gain", "bw"};
        const char* const kFirNames[] = {"freq", "length", "beta"};
        for (int i = 0; i < 3; ++i)
            names.findOrInsert(CString((fir ? kFirNames : kNames)[i]))->value = i;
        const double inputs[] = {values[0], fir ? values[1] * 0.001 : std::pow(10.0, values[1] / 20.0), values[2]};
        CDCDAWContext context;
        CAudioFilterStageList stages;
        gen->generate(stages, {&names, 3, inputs, nullptr}, &context, rate);
        if (stages.count() == 0)
            std::printf("no stage\n");
        printStages(stages);
        for (double f : freqs)
            std::printf("%.10g Hz: %.6f dB\n", f, stagesGainDb(stages, f, rate));
    }
    CObject::destroy(root);
    CObject::setSharedObject(nullptr);
    CObject::destroy(shared);
    CResourceDirectory::shutdown();
    return status;
}
