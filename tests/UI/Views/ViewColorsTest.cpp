// The colour record of a view: resolution of names, states and slot colours
// against the palette, the lookups and their failures, colour-slot
// children and the colour attributes of a view.

#include "ViewColorsFixture.h"
#include "support/PoolOperationCount.h"
#include "support/SystemHeapCounter.h"

namespace zel::test {
namespace {

// The button's record: prefix "Button", colour names "" and "Text", slot
// names "", "/PanelBorder" and "Text", states "", "Hover" and "Active".
TEST_F(ViewColorsTest, NamesResolveWithPrefixAbsolutePathAndStateSuffix)
{
    CView* button = view("ui.main.button");
    CViewColors* colors = button->getColors();
    // The record needs a second colour name of its own here, otherwise index 1 would run on into
    // the block of the next state.
    colors->setColorName(1, CString("Text"));
    // Selecting each state once lists all three in the record, so the lookups below find a block
    // for every one of them.
    const char* states[] = {"", "Hover", "Active"};
    for (const char* state : states)
        button->selectColorState(CString(state));
    struct Row {
        const char* state;
        const char* color0;
        const char* color1;
        const char* slot1;
        const char* slot2;
    };
    // A name is the prefix, then the listed name, then "_" and the state if there is one: "Button"
    // + "Text" + "_Hover" gives "ButtonText_Hover". A leading slash drops the prefix but keeps the
    // state, so "/PanelBorder" gives "PanelBorder_Hover".
    const Row rows[] = {
        {"", "Button", "ButtonText", "PanelBorder", "ButtonText"},
        {"Hover", "Button_Hover", "ButtonText_Hover", "PanelBorder_Hover", "ButtonText_Hover"},
        {"Active", "Button_Active", "ButtonText_Active", "PanelBorder_Active", "ButtonText_Active"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        button->selectColorState(CString(row.state));
        EXPECT_EQ(button->getColor(0), named(row.color0));
        EXPECT_EQ(button->getColor(1), named(row.color1));
        // Slot 0 has an empty name, so it resolves to the prefix and state alone, the same colour
        // as colour 0.
        EXPECT_EQ(button->getSlotColor(0), named(row.color0));
        EXPECT_EQ(button->getSlotColor(1), named(row.slot1));
        EXPECT_EQ(button->getSlotColor(2), named(row.slot2));
        // An unknown name makes both sides of the comparisons above the fallback, and they would
        // still agree. This line proves that the palette really holds the colour.
        EXPECT_NE(button->getColor(0), fallback());
    }
    // The record is still in state "Active" here, yet the disabled colours take neither the prefix
    // nor a state suffix.
    EXPECT_EQ(colors->getDisabledColor(), named("Disabled"));
    EXPECT_EQ(colors->getDisabledTextColor(), named("DisabledText"));
    EXPECT_EQ(logLines("not found"), 0u);
}

TEST_F(ViewColorsTest, RootRecordResolvesToThePrefixAlone)
{
    CViewColors* colors = main->getColors();
    // The lookup comes first because it is what resolves the record; the tables read next are null
    // until then.
    EXPECT_EQ(main->getColor(0), named("Panel"));
    const CViewColors::CResolved* tables = colors->getResolved();
    ASSERT_NE(tables, nullptr);
    // One state times one name gives one entry in each table.
    EXPECT_EQ(tables->colors.count(), 1);
    EXPECT_EQ(tables->slotColors.count(), 1);
}

TEST_F(ViewColorsTest, AddingAStateGrowsBothTablesByOneBlock)
{
    CView* button = view("ui.main.button");
    button->getColors()->setColorName(1, CString("Text"));
    button->getColor(0);
    const CViewColors::CResolved* before = button->getColors()->getResolved();
    ASSERT_NE(before, nullptr);
    // The counts are copied now because the lookup after the state change rebuilds the tables.
    const int32_t colors = before->colors.count(), slots = before->slotColors.count();
    EXPECT_EQ(colors, 2);
    EXPECT_EQ(slots, 3);

    // The empty state has index 0, so the newly listed one gets 1. Selecting it only marks the
    // record dirty; the next lookup does the resolving.
    EXPECT_EQ(button->selectColorState(CString("Active")), 1);
    EXPECT_TRUE(button->getColors()->isDirty());
    EXPECT_EQ(button->getColor(1), named("ButtonText_Active"));
    const CViewColors::CResolved* after = button->getColors()->getResolved();
    // Each state adds a block as long as the name list: colours go from 2 to 4, slots from 3 to 6.
    EXPECT_EQ(after->colors.count(), colors + 2);
    EXPECT_EQ(after->slotColors.count(), slots + 3);
    // An entry sits at state index times names per block plus name index, so slot 1 of state 1 is
    // entry 1 * 3 + 1 = 4.
    EXPECT_EQ(after->slotColors[3 + 1], named("PanelBorder_Active"));
}

TEST_F(ViewColorsTest, SelectingAListedStateKeepsTheRecordClean)
{
    CView* button = view("ui.main.button");
    // Both states get listed and the tables resolved up front, so that the selection under test
    // has nothing to add and only switches the index.
    button->selectColorState(CString("Hover"));
    button->selectColorState(CString(""));
    button->getColor(0);
    ASSERT_FALSE(button->getColors()->isDirty());
    EXPECT_EQ(button->selectColorState(CString("Hover")), 1);
    EXPECT_FALSE(button->getColors()->isDirty());
    EXPECT_EQ(button->getColor(0), named("Button_Hover"));
}

TEST_F(ViewColorsTest, IndexOutsideTheTableLogsAndAnswersTheFallback)
{
    CView* button = view("ui.main.button");
    // Lists "Active" as state 1 and goes back to state 0, which leaves a table of two blocks with
    // the first one current.
    button->selectColorState(CString("Active"));
    button->selectColorState(CString(""));
    log.clear();
    EXPECT_EQ(button->getColor(-1), fallback());
    EXPECT_EQ(log.texts, std::vector<std::string>{"WRONG COLOR INDEX -1"});

    // One block: colour 1 of state 0 (a record of one colour name) is
    // colour 0 of state 1.
    EXPECT_EQ(button->getColor(1), named("Button_Active"));

    // With three slot names and two states the table has 6 entries. Slot 3 of state 1 would be
    // entry 1 * 3 + 3 = 6, just past the end; from state 0 the same index would still land inside
    // the table.
    button->selectColorState(CString("Active"));
    log.clear();
    EXPECT_EQ(button->getSlotColor(3), fallback());
    char line[128];
    // The message ends with the address of the record, so the expected line can only be built at
    // run time.
    std::snprintf(line, sizeof line, "WRONG SLOT INDEX 3 (state 1) // %p", static_cast<void*>(button->getColors()));
    EXPECT_EQ(log.texts, std::vector<std::string>{line});
}

TEST_F(ViewColorsTest, ResolvingTwiceWithoutChangeDoesTheWorkOnce)
{
    // "A" and "B" are no colours: every resolution of the record asks the
    // palette for them and logs each.
    CView* far = view("ui.main.far");
    log.clear();
    // Asking for one slot resolves the whole record, so all the unknown names are logged and not
    // just the one of slot 1.
    far->getSlotColor(1);
    // PanelA, PanelB and PanelGlyph.
    const size_t once = logLines("Color not found");
    EXPECT_EQ(once, 3u);
    far->getSlotColor(1);
    far->getColor(0);
    EXPECT_EQ(logLines("Color not found"), once);

    // A new prefix makes the record dirty. The palette has no "Other", so now the empty names fail
    // too, which they did not under "Panel".
    far->setAttribute(CString("color"), CString("Other"));
    far->getSlotColor(1);
    // OtherA, OtherB, OtherGlyph, and "Other" alone for colour 0 and the
    // three empty slot names.
    EXPECT_EQ(logLines("Color not found"), once + 7);
}

TEST_F(ViewColorsTest, MissingRootOrPaletteLeavesTheTablesAlone)
{
    CViewColors lonely(CString("lonely"));
    log.clear();
    // Without a root there is nothing to resolve against, so the table stays empty and even index
    // 0 is outside it. The answer is null here, not a fallback colour.
    EXPECT_EQ(lonely.getColor(0), nullptr);
    EXPECT_EQ(log.texts, (std::vector<std::string>{"RootColors IS NULL", "WRONG COLOR INDEX 0"}));

    // A root record without palette.
    CViewColors root(CString("root"));
    // Being its own root gets the record past the check for a root, so that the missing palette is
    // what stops it.
    root.setRootColors(&root);
    log.clear();
    root.resolve();
    EXPECT_EQ(log.texts, std::vector<std::string>{"PALETTE IS NULL"});
    EXPECT_EQ(root.getResolved(), nullptr);

    // A resolved record keeps its tables when the root loses its palette.
    CView* button = view("ui.main.button");
    const CColor* before = button->getColor(0);
    const CViewColors::CResolved* tables = button->getColors()->getResolved();
    main->getColors()->setPalette(nullptr);
    // The name change makes the record dirty and so forces a new attempt to resolve. A clean
    // record would answer from its tables without noticing that the palette is gone.
    button->getColors()->setColorName(1, CString("Text"));
    log.clear();
    EXPECT_EQ(button->getColor(0), before);
    // The same pointer shows that the failed attempt neither freed nor replaced the tables.
    EXPECT_EQ(button->getColors()->getResolved(), tables);
    EXPECT_EQ(log.texts, std::vector<std::string>{"PALETTE IS NULL"});
}

TEST_F(ViewColorsTest, RawNamesTakeTheSuppliedColourElseTheFallback)
{
    CView* button = view("ui.main.button");
    CViewColors* colors = button->getColors();
    colors->setColorName(1, CString("RAW"));
    colors->setColorName(2, CString("RAW"));
    CColor own;
    own.buildFromRGB(1, 2, 3, 0.5, 1.0, 0.0);
    colors->setRawColor(1, &own);
    // Lists "Hover" as a second state before the log is cleared, so the lookups below work on a
    // table of two blocks.
    colors->selectColorState(CString("Hover"));
    colors->selectColorState(CString(""));
    log.clear();
    // The record hands back the address of the supplied colour itself, which is why pointers are
    // compared.
    EXPECT_EQ(button->getColor(1), &own);
    EXPECT_EQ(button->getColor(2), fallback());
    // One line is expected for the missing colour although the record lists two states.
    EXPECT_EQ(log.texts, std::vector<std::string>{"RAW COLOR 2 NOT SUPPLIED // ui.main.button"});
    button->selectColorState(CString("Hover"));
    // Raw colours take no state suffix: the supplied colour and the fallback answer in "Hover"
    // just as in the empty state.
    EXPECT_EQ(button->getColor(1), &own);
    EXPECT_EQ(button->getColor(2), fallback());
    // In slot names "RAW" is a plain name.
    colors->setSlotColorName(3, CString("RAW"));
    EXPECT_EQ(button->getSlotColor(3), fallback());
    EXPECT_EQ(logLines("Color not found: 'ButtonRAW_Hover'"), 1u);
}

TEST_F(ViewColorsTest, ColourSlotGrowsTheListAndSetsItsName)
{
    const CStringArray& names = view("ui.main.far")->getColors()->getSlotColorNames();
    // The highest index in use is 5, so the list has 6 names; the indices no slot child names, 2
    // to 4, are filled with empty ones.
    ASSERT_EQ(names.count(), 6);
    const char* expected[] = {"A", "B", "", "", "", "Glyph"};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(names[i].toStdString(), expected[i]) << i;
    const CStringArray& button = view("ui.main.button")->getColors()->getSlotColorNames();
    ASSERT_EQ(button.count(), 3);
    EXPECT_EQ(button[1].toStdString(), "/PanelBorder");
    EXPECT_EQ(button[2].toStdString(), "Text");
}

TEST_F(ViewColorsTest, ColourSlotWithTheSameTextKeepsTheRecordClean)
{
    CView* button = view("ui.main.button");
    button->getColor(0);
    ASSERT_FALSE(button->getColors()->isDirty());
    CObject* slot = nullptr;
    ASSERT_OK(button->addChild(&slot, CString(CViewColorSlot::kTag), CString("again"), false));
    // Slot 2 of the button already holds "Text", so init writes the name that is there. The
    // attributes must be set before init, which is the step that applies them.
    slot->setAttribute(CString("slot-index"), CString("2"), false);
    slot->setAttribute(CString("color"), CString("Text"), false);
    EXPECT_OK(slot->init());
    EXPECT_FALSE(button->getColors()->isDirty());
}

TEST_F(ViewColorsTest, ColourSlotInitFailures)
{
    struct Row {
        const char* label;
        const char* parent;
        const char* index;
        const char* message;
    };
    const Row rows[] = {
        {"negative index", "ui.main.far", "-1", "Invalid slot index -1."},
        {"huge index", "ui.main.far", "2000000000", "Invalid slot index 2000000000."},
        {"parent no view", "ui.window-shared-data", "1", "Parent object is not a view."},
    };
    // Taken before the failing inits to show at the end that none of them lengthened the list.
    const int32_t before = view("ui.main.far")->getColors()->getSlotColorNames().count();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        CObject* parent = root->findObject(CString(row.parent));
        ASSERT_NE(parent, nullptr);
        CObject* slot = nullptr;
        ASSERT_OK(parent->addChild(&slot, CString(CViewColorSlot::kTag), CString("bad"), false));
        slot->setAttribute(CString("slot-index"), CString(row.index), false);
        slot->setAttribute(CString("color"), CString("X"), false);
        EXPECT_ERROR(slot->init(), row.message);
    }
    EXPECT_EQ(view("ui.main.far")->getColors()->getSlotColorNames().count(), before);
}

TEST_F(ViewColorsTest, SharingViewIgnoresItsColourAttribute)
{
    CView* shared = view("ui.main.shared");
    ASSERT_TRUE(shared->isColorsShared());
    EXPECT_EQ(shared->getColors()->getColorPrefix().toStdString(), "Button");
    // If the attribute were written through to the shared record, the prefix would turn into
    // "Panel" for the other views using it as well.
    shared->setAttribute(CString("color"), CString("Panel"));
    EXPECT_EQ(shared->getColors()->getColorPrefix().toStdString(), "Button");
}

TEST_F(ViewColorsTest, ColourAndDebugAreaInvalidateTheView)
{
    CView* button = view("ui.main.button");
    // Layout is brought up to date and the dirt cleared first, so that what the checks find comes
    // from the attribute alone.
    ASSERT_OK(button->updateLayout());
    button->clearDirty();
    set(button, "debug-area", "true");
    EXPECT_TRUE(button->isDebugArea());
    EXPECT_TRUE(button->isWholeViewDirty());
    button->clearDirty();
    set(button, "debug-area", "yes please");
    // The flag was true, so falling back to false counts as a change and invalidates the view.
    EXPECT_TRUE(button->isWholeViewDirty()) << "not convertible: false, a change";
    EXPECT_FALSE(button->isDebugArea());
    button->clearDirty();
    set(button, "debug-area", "false");
    EXPECT_FALSE(button->isWholeViewDirty()) << "unchanged";

    // The lookup resolves the record and leaves it clean, which the check for the same prefix
    // depends on.
    button->getColor(0);
    set(button, "color", "Button");
    // The view is invalidated even when the prefix stays the same; only a different prefix makes
    // the record resolve again.
    EXPECT_TRUE(button->isWholeViewDirty());
    EXPECT_FALSE(button->getColors()->isDirty()) << "same prefix";
    set(button, "color", "Panel");
    EXPECT_TRUE(button->getColors()->isDirty());
    EXPECT_EQ(button->getColor(0), named("Panel"));
}

TEST_F(ViewColorsTest, PaletteUpdateMarksTheRootRecordDirty)
{
    // Resolves the record first, since a record that is already dirty would prove nothing about
    // the event.
    main->getColor(0);
    ASSERT_FALSE(main->getColors()->isDirty());
    ASSERT_OK(palette->raiseEvent(CString(CDynamicPalette::kUpdatedEvent)));
    EXPECT_TRUE(main->getColors()->isDirty());
}

TEST_F(ViewColorsTest, CleanLookupsTakeNoAllocation)
{
    CView* button = view("ui.main.button");
    // The state is listed and the tables are resolved before counting starts, because that work
    // may allocate.
    button->selectColorState(CString("Hover"));
    button->getColor(0);
    button->getSlotColor(2);
    // Pool operations and system heap allocations are counted separately, and both must stay at
    // zero growth.
    const uint64_t pool = poolOperationCount();
    SystemHeapCounter::begin();
    const CColor* seen = nullptr;
    for (int i = 0; i < 100; ++i) {
        seen = button->getColor(0);
        // A null slot colour would clear the result and fail the last check, so the loop also
        // verifies the slot lookup without an assertion inside the counted part.
        seen = button->getSlotColor(2) != nullptr ? seen : nullptr;
        button->selectColorState(CString("Hover"));
    }
    EXPECT_EQ(SystemHeapCounter::end(), 0);
    EXPECT_EQ(poolOperationCount(), pool);
    // Compared only after both counters have been read, since looking up the expected colour
    // builds strings of its own.
    EXPECT_EQ(seen, named("Button_Hover"));
}

} // namespace
} // namespace zel::test
